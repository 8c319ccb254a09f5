/*
 * Finds the QR codes in an image and chooses a capture size for a camera. Both functions work on
 * their arguments alone and share no state, so decoding can run on a worker thread.
 */
#include "platform/plugins/camera/qr_decoder.h"

// Texts as UTF-8 (the library's coming default), not as wide strings.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <limits>

namespace qv::camera {

QStringList decodeQrCodes(const QImage &image) {
    if (image.isNull())
        return {};
    // The decoder works on luminance; one conversion serves every source format.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points at the pixels, so gray must outlive the search. Image rows are padded
    // to four bytes, so the row length is passed too: 101 pixels take 104 bytes.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const std::string utf8 = result.text();
        const QString text = QString::fromUtf8(utf8.data(), int(utf8.size()));
        // Binary content that is not UTF-8 cannot be a link of ours.
        if (text.contains(QChar::ReplacementCharacter))
            continue;
        texts.append(text);
    }
    return texts;
}

QSize pickResolution(const QList<QSize> &supported, const QString &preset) {
    if (supported.isEmpty())
        return {};
    // Applies to "medium" and to any unrecognised preset.
    int limit = 480;
    if (preset == QLatin1String("low"))
        limit = 240;
    else if (preset == QLatin1String("high"))
        limit = 720;
    else if (preset == QLatin1String("max"))
        limit = std::numeric_limits<int>::max();
    const auto area = [](const QSize &s) { return qint64(s.width()) * s.height(); };
    QSize best, smallest = supported.first();
    for (const QSize &s : supported) {
        if (area(s) < area(smallest))
            smallest = s;
        // For limit 480, sizes 1920x1080, 640x480 and 320x240 give 640x480. With just 1920x1080
        // and 1280x720 nothing fits, best stays invalid and the smallest, 1280x720, is returned.
        if (s.height() <= limit && (!best.isValid() || area(s) > area(best)))
            best = s;
    }
    return best.isValid() ? best : smallest;
}

} // namespace qv::camera
