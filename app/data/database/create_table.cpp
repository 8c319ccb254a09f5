#include "data/database/create_table.h"

namespace qv {

const std::vector<std::pair<QString, QString>> &createTables() {
    static const std::vector<std::pair<QString, QString>> tables = {
        {QStringLiteral("accounts"), QStringLiteral("CREATE TABLE accounts ("
                                                    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                    "accountId TEXT, "
                                                    "identity TEXT, "
                                                    "scope TEXT, "
                                                    "key TEXT, "
                                                    "deviceId TEXT, "
                                                    "creationDate TEXT, "
                                                    "UNIQUE(accountId));")},
    };
    return tables;
}

} // namespace qv
