#include "utils/account_files/foreign_files.h"

namespace qv {

AccountsFileResult readForeignFile(const QByteArray &, const std::optional<QString> &) {
    return AccountsFileProblem::NotRecognised;
}

} // namespace qv
