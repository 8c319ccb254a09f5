/*
 * Draws text as a grayscale PNG in memory and passes the finished bytes to the storage helper, so
 * a failed encoding throws before the target path is touched. A second function prepares a private
 * folder, looking at the path itself before it hands over the creation.
 */
#include "qr_png.h"

#include "platform/plugins/secure_storage/storage_file.h"
#include "utils/support/errors.h"

#include <QBuffer>
#include <QFile>

#include <QImage>

#include <qrencode.h>

#include <memory>

#include <sys/stat.h>

namespace qv::cli {

namespace {
constexpr int kModulePixels = 8;
constexpr int kQuietModules = 4;
} // namespace

void writeQrPng(const QString &text, const QString &filePath) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets libqrencode pick the smallest symbol that fits. The deleter frees the code on
    // the throwing paths too.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    if (!code)
        throw StorageException("the link does not fit a QR code");

    // The smallest symbol is 21 modules wide: (21 + 2 * 4) * 8 = 232 pixels a side.
    const int side = (code->width + 2 * kQuietModules) * kModulePixels;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each module byte is "dark"; the other bits describe the module's role.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            const int left = (x + kQuietModules) * kModulePixels;
            const int top = (y + kQuietModules) * kModulePixels;
            // Grayscale8 has one byte per pixel, so left is a byte offset; scanLine accounts for
            // row padding.
            for (int dy = 0; dy < kModulePixels; ++dy)
                std::fill_n(image.scanLine(top + dy) + left, kModulePixels, uchar(0));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw StorageException("cannot encode the QR code of " + filePath.toStdString());
    // A new owner-only file renamed into place: a symbolic link planted at the path is replaced,
    // never followed.
    storage_file::replaceAtomically(filePath, png);
}

void makePrivateFolder(const QString &path) {
    struct stat info {};
    // lstat describes the link itself, where stat would describe its target.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        throw StorageException("refusing the folder " + path.toStdString() + ": it is a symbolic link");
    storage_file::makePrivateDirectory(path);
}

} // namespace qv::cli
