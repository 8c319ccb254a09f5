#pragma once

#include <QString>

namespace qv::cli {

// Renders the text as a QR code (libqrencode, 8-bit mode, level L as the export screen uses)
// into a black-on-white PNG with the standard quiet zone. Throws StorageException when the
// text cannot be encoded or the file cannot be written.
void writeQrPng(const QString &text, const QString &filePath);
// Creates the folder (and missing parents) readable by the owner only; an existing folder is
// kept as it is, a symbolic link at the path refused. Throws StorageException.
void makePrivateFolder(const QString &path);

} // namespace qv::cli
