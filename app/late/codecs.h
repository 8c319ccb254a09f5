#pragma once

#include "utils/otpauth_migration/otpauth_migration.h"

#include <QList>
#include <QString>

#include <vector>

namespace qv {

// The modules of a QR code: `width` by `width`, row by row, true for a dark module.
struct QrMatrix {
    int width = 0;
    std::vector<bool> dark;

    bool isNull() const { return width == 0; }
    bool at(int x, int y) const { return dark[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The encoders the list's first screen never needs: the migration payload (protobuf) and the QR
// code (libqrencode). The app loads them from a library of their own at their first use, so a
// start does not load those libraries.
struct CodecTable {
    // OtpAuthMigration::encode and decode.
    QString (*encodeMigration)(const QList<MigrationEntry> &entries);
    QList<MigrationEntry> (*decodeMigration)(const QString &payload);
    // The text's UTF-8 bytes as a QR code (8-bit mode, error correction level L, the smallest
    // version that holds the data). Null when the text does not fit any version.
    QrMatrix (*encodeQr)(const QString &text);
};

// The library's entry: `const CodecTable *quorvant_codecs_v1()`.
inline constexpr const char *kCodecsLibrary = "libquorvant-codecs.so";
inline constexpr const char *kCodecsEntry = "quorvant_codecs_v1";

// The codecs of this process: those given to useCodecs, else those of the codecs library, loaded
// at the first call. Throws LateLibraryFailure when that library cannot be loaded.
const CodecTable &codecs();
// A program that links the codecs itself (the command-line tool) hands them over at its start.
void useCodecs(const CodecTable &table);

} // namespace qv
