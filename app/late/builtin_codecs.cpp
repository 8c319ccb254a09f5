/*
 * Puts the migration payload coder and the QR encoder behind one constant table of function
 * pointers, through which callers reach protobuf and libqrencode.
 */
#include "late/builtin_codecs.h"

#include <qrencode.h>

#include <memory>

namespace qv {

namespace {

QString encodeMigration(const QList<MigrationEntry> &entries) {
    return OtpAuthMigration().encode(entries);
}

QList<MigrationEntry> decodeMigration(const QString &payload) {
    return OtpAuthMigration().decode(payload);
}

QrMatrix encodeQr(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    QrMatrix matrix;
    // Empty text, like text too long for a code, makes libqrencode return null; the matrix then
    // keeps width 0, which isNull() reports.
    if (!code || code->width <= 0)
        return matrix;
    matrix.width = code->width;
    const std::size_t n = std::size_t(code->width) * std::size_t(code->width);
    matrix.dark.resize(n);
    // Bit 0 of each byte is "dark"; the other bits only describe the module's role.
    for (std::size_t i = 0; i < n; ++i)
        matrix.dark[i] = code->data[i] & 1;
    return matrix;
}

// codecs() keeps the address of this table for later calls, so it needs static storage.
const CodecTable table{&encodeMigration, &decodeMigration, &encodeQr};

} // namespace

const CodecTable &builtInCodecs() {
    return table;
}

} // namespace qv
