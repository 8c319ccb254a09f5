#pragma once

#include <QString>

namespace qv::cli {

// Renders the text as a QR code (libqrencode, 8-bit mode, level L as the export screen uses)
// into a black-on-white PNG with the standard quiet zone. Throws StorageException when the
// text cannot be encoded or the file cannot be written.
void writeQrPng(const QString &text, const QString &filePath);

} // namespace qv::cli
