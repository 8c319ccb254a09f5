#pragma once

#include "utils/otpauth_migration/external_account.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace qv {

// An entry of a file that cannot become an account, named so the user can add it another way.
struct SkippedFileEntry {
    // What the file calls the entry ("issuer: name", or its position when it has no name).
    QString label;
    ExternalRefusal reason = ExternalRefusal::Unreadable;

    bool operator==(const SkippedFileEntry &) const = default;
};

// What a file of accounts holds: the accounts the app can keep, in the file's order, and every
// entry it cannot, with the reason.
struct AccountsFile {
    // The kind of file, for the summary the user sees: "quorvant-backup", "otpauth-list",
    // "aegis", "2fas", "andotp", "freeotp-plus", "bitwarden", "csv", ...
    QString format;
    QList<ExternalAccount> accounts;
    QList<SkippedFileEntry> skipped;
};

// Why a file gave no accounts.
enum class AccountsFileProblem {
    NotRecognised, // not a kind of file the app reads
    NeedsPassword, // an encrypted file, and no password was given
    WrongPassword, // the password does not open it
    Damaged,       // recognised but broken: truncated, altered, malformed
    NewerVersion,  // written by a newer version of its app than this one reads
    TooLarge,      // beyond the bounds a file of accounts can sensibly have
};

using AccountsFileResult = std::variant<AccountsFile, AccountsFileProblem>;

// Files of accounts are read whole into memory; nothing a person carries between phones comes
// near this, and the bound keeps a hostile file from taking the memory.
inline constexpr qint64 maxAccountsFileSize = 16 * 1024 * 1024;
// The most entries one file may hold; beyond it the file is TooLarge.
inline constexpr int maxAccountsFileEntries = 10000;

} // namespace qv

namespace qv {

// The label a skipped entry is listed by: "issuer: name", either alone when the other is empty,
// or "entry N" (counted from 1) when the file names it not at all.
QString fileEntryLabel(const QString &issuer, const QString &name, int position);

} // namespace qv
