// A backup file comes from wherever the user keeps it, and anyone may have made or changed it.
// Whatever it holds, the reader ends with accounts or a refusal; it never spends more on the key
// than its limits allow; and what it accepts is exactly what a writer with the password made.
//
// Input: the file as it stands, read with the password "fuzz". The first byte, when odd, instead
// seals the rest as the plaintext of a correctly encrypted file (exercises the entries' JSON).

#include "fuzz_support.h"

#include "utils/account_files/backup_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qv;

namespace {

const QString kPassword = QStringLiteral("fuzz");
// A derivation costs milliseconds at most here; the reader's own limits are tested elsewhere.
const BackupKdfLimits kLimits{qint64(1) << 20, qint64(1) << 13};
const BackupKdf kCheap{4, 1, 1};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    if (size == 0)
        return 0;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    if (data[0] & 1) {
        // Entries as fields: issuer, name, secret, algorithm, digits, period.
        const QList<QByteArray> f = fuzz::fields(input, 6);
        const ExternalAccount entry{QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]),
                                    QString::fromUtf8(f[3]) + QLatin1Char(':') + QString::fromUtf8(f[4]) +
                                        QLatin1Char(':') + QString::fromUtf8(f[5])};
        const AccountsFileResult result =
            readBackupFile(writeBackup({entry, entry}, kPassword, kCheap), kPassword, kLimits);
        const auto *file = std::get_if<AccountsFile>(&result);
        fuzz::check(file != nullptr, "a file sealed with the password opens");
        fuzz::check(file->accounts.size() + file->skipped.size() == 2,
                    "every entry is an account or skipped");
        for (const ExternalAccount &account : file->accounts) {
            fuzz::check(account.issuer == entry.issuer && account.name == entry.name,
                        "labels are kept exactly");
            const AccountsFileResult again =
                readBackupFile(writeBackup({account}, kPassword, kCheap), kPassword, kLimits);
            const auto *back = std::get_if<AccountsFile>(&again);
            fuzz::check(back && back->accounts == QList<ExternalAccount>{account},
                        "an account read back is stable");
        }
        return 0;
    }
    const AccountsFileResult result = readBackupFile(input, kPassword, kLimits);
    if (const auto *file = std::get_if<AccountsFile>(&result)) {
        fuzz::check(file->accounts.size() + file->skipped.size() <= maxAccountsFileEntries,
                    "entries are bounded");
        fuzz::check(isBackupFile(input), "only a file with the magic is read");
    }
    return 0;
}
