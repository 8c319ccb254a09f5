#pragma once

#include "utils/account_files/account_file.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The app's own backup of its external accounts: one file, encrypted under a password the user
// chooses (scrypt, then AES-256-GCM; docs/backup-format.md). Service accounts are not in it:
// their keys belong to this device, and a new phone enrols again.

// The first bytes of every backup file, whatever its version.
inline constexpr char kBackupMagic[] = "QVBACKUP";
inline constexpr int kBackupMagicSize = 8;
// The version this build writes and the newest it reads.
inline constexpr int kBackupVersion = 1;

// The cost of turning the password into the key, written into each file so later files can ask
// for more. scrypt's N is 2^log2N; memory is 128 * r * N bytes, work grows with N * r * p.
struct BackupKdf {
    int log2N = 16;
    int r = 8;
    int p = 1;

    bool operator==(const BackupKdf &) const = default;
};

// What a reader is willing to spend on a file's key: the header is outside input, and a hostile
// one must not make the phone allocate gigabytes or think for minutes. The defaults allow four
// times the memory and eight times the work of what this build writes.
struct BackupKdfLimits {
    qint64 maxMemory = qint64(256) * 1024 * 1024;
    qint64 maxWork = qint64(1) << 22; // N * r * p
};

// True when the bytes begin as a backup file of any version (its magic).
bool isBackupFile(const QByteArray &bytes);

// The encrypted file of the accounts, in the order given, under `password` (not empty). Salt and
// nonce are fresh for every call. Throws FormatException for an empty password or a key that
// cannot be made (out of memory).
QByteArray writeBackup(const QList<ExternalAccount> &accounts, const QString &password, BackupKdf kdf = {});

// Reads a backup file. NeedsPassword without a password; WrongPassword when the password does not
// open it; Damaged for a file cut short or altered anywhere (the header has a check of its own,
// the rest the cipher's tag), or whose key would cost more than `limits`; NewerVersion for a
// file of a later version; NotRecognised without the magic. Accounts whose entries cannot become
// accounts here are listed as skipped with the reason.
AccountsFileResult readBackupFile(const QByteArray &bytes, const std::optional<QString> &password,
                                  const BackupKdfLimits &limits = {});

// A backup file or, failing its magic, another authenticator's file.
AccountsFileResult readAccountsFile(const QByteArray &bytes, const std::optional<QString> &password);

// Replaces the file at `path` whole with `content`, readable and writable by its owner only.
// A failure leaves what was there; it throws StorageException naming the path and the cause.
void saveAccountsFile(const QString &path, const QByteArray &content);

} // namespace qv
