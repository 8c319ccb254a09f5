#pragma once

#include "utils/account_files/account_file.h"
#include "utils/account_files/foreign_crypto.h"

namespace qv {

// Reads the export file of another authenticator, recognised by its content (never its name).
// `password` opens an encrypted one; without it such a file gives NeedsPassword.
AccountsFileResult readForeignFile(const QByteArray &bytes, const std::optional<QString> &password);

// The same with other bounds on the key derivation a file may ask for (the fuzz target keeps
// them small so that a run spends its time on the readers, not on hashing).
AccountsFileResult readForeignFile(const QByteArray &bytes, const std::optional<QString> &password,
                                   const KdfBounds &bounds);

} // namespace qv
