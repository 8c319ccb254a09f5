#pragma once

#include "utils/account_files/account_file.h"

namespace qv {

// Reads the export file of another authenticator, recognised by its content (never its name).
// `password` opens an encrypted one; without it such a file gives NeedsPassword.
AccountsFileResult readForeignFile(const QByteArray &bytes, const std::optional<QString> &password);

} // namespace qv
