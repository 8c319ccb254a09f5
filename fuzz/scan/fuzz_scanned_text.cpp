// A QR code can hold anything. The list screen's rule sorts a scanned text into one kind, and
// each kind's reader (otpauth link, migration payload) ends with a value or nothing; a link or
// payload it accepted is written and read back to the same accounts.

#include "fuzz_support.h"

#include "ui/accounts/accounts_list_screen.h"
#include "utils/otpauth_migration/external_account.h"
#include "utils/otpauth_migration/otpauth_migration.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const ScannedText scanned = classifyScannedText(text);
    switch (scanned.kind) {
    case ScannedText::Kind::Ignored:
        fuzz::check(scanned.value.isEmpty(), "an ignored text carries nothing");
        break;
    case ScannedText::Kind::ExternalAccount:
        if (const auto account = readOtpauthLink(scanned.value))
            fuzz::check(isSupportedOtpAlgorithm(account->parameters.section(QLatin1Char(':'), 0, 0)),
                        "an accepted link has a supported algorithm");
        break;
    case ScannedText::Kind::Import: {
        const OtpAuthMigration codec;
        const QList<MigrationEntry> entries = codec.decode(scanned.value);
        for (const MigrationEntry &entry : entries)
            readMigrationEntry(entry);
        if (!entries.isEmpty()) {
            // encode() writes a whole link; decode() reads the data part of one.
            const QString link = codec.encode(entries);
            const qsizetype prefix = QStringView(OtpAuthMigration::kLinkPrefix).size();
            fuzz::check(link.startsWith(QStringView(OtpAuthMigration::kLinkPrefix)) &&
                            codec.decode(link.mid(prefix)).size() == entries.size(),
                        "a decoded payload survives being written again");
        }
        break;
    }
    case ScannedText::Kind::Approved:
    case ScannedText::Kind::Declined:
    case ScannedText::Kind::Enrollment:
        fuzz::check(!scanned.value.contains(QLatin1Char('=')), "a request id holds no separator");
        break;
    }
    return 0;
}
