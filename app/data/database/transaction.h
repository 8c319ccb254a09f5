#pragma once

#include "platform/plugins/sqlite/sqlite_database.h"
#include "utils/support/errors.h"

#include <QString>

namespace qv {

// Runs `work` in one immediate transaction: all of it is committed, or none of it. A failure in
// `work` or in the commit is rethrown once the transaction is rolled back.
template <typename Work> auto inTransaction(sqlite::Database &db, Work &&work) {
    db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        auto result = work();
        db.execute(QStringLiteral("COMMIT"));
        return result;
    } catch (...) {
        try {
            db.execute(QStringLiteral("ROLLBACK"));
        } catch (const StorageException &) {
            // SQLite already rolled back on its own (a full disk, an I/O error).
        }
        throw;
    }
}

} // namespace qv
