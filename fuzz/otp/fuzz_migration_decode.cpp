// libFuzzer target: the migration payload reader takes text from any scanned QR code.
#include "utils/otpauth_migration/otpauth_migration.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString payload = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const qv::OtpAuthMigration codec;
    const QList<qv::MigrationEntry> entries = codec.decode(payload);
    // Whatever was read must survive being written again.
    if (!entries.isEmpty() && codec.encode(entries).isEmpty())
        __builtin_trap();
    // The raw bytes as a Base64 payload, so the protobuf parser sees arbitrary messages too.
    codec.decode(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), int(size)).toBase64()));
    return 0;
}
