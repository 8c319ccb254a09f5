#include "ui/utils/customer_logo.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

namespace qv::customer_logo {

namespace {

std::chrono::milliseconds &budgetSetting() {
    static std::chrono::milliseconds value = defaultBudget;
    return value;
}

bool tooManyPixels(const QSize &declared) {
    return !declared.isValid() || qint64(declared.width()) * declared.height() > maxPixels;
}

// An icon file tells the reader the size of its directory entry (256 at most), while the entry it
// reads, the first, may be a whole PNG of its own: that PNG's size, when it is one.
std::optional<QSize> iconEntryPngSize(const QByteArray &bytes) {
    const auto u32 = [&](int at, bool bigEndian) {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(uchar(bytes[at + i])) << (bigEndian ? 8 * (3 - i) : 8 * i);
        return v;
    };
    // Header (6 bytes: 0, type 1 icon or 2 cursor, count), then 16-byte entries whose last 4 bytes
    // are the image's offset.
    if (bytes.size() < 22)
        return std::nullopt;
    const quint32 found = u32(18, false);
    // The PNG's signature and the width and height of its header chunk, within the bytes.
    if (qint64(found) + 24 > bytes.size())
        return std::nullopt;
    const int offset = int(found);
    if (bytes.mid(offset, 8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return std::nullopt;
    return QSize(int(std::min<quint32>(u32(offset + 16, true), INT_MAX)),
                 int(std::min<quint32>(u32(offset + 20, true), INT_MAX)));
}

} // namespace

const char *signatureFormat(const QByteArray &bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.startsWith(QByteArray("\0\0\1\0", 4)) || bytes.startsWith(QByteArray("\0\0\2\0", 4)))
        return "ico";
    if (bytes.startsWith("BM"))
        return "bmp";
    return nullptr;
}

QImage decode(const QByteArray &bytes) {
    // Never the reader's own guess: asked without a format it tries every image plugin, the
    // vector ones included.
    const char *format = signatureFormat(bytes);
    if (!format)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // A handler of the named format that refuses the bytes must not lead to the others.
    reader.setAutoDetectImageFormat(false);
    // The size comes from the header alone; a picture that cannot tell it is no logo.
    if (tooManyPixels(reader.size()))
        return {};
    if (qstrcmp(format, "ico") == 0)
        if (const std::optional<QSize> inner = iconEntryPngSize(bytes); inner && tooManyPixels(*inner))
            return {};
    QImage image = reader.read();
    if (image.isNull() || tooManyPixels(image.size()))
        return {};
    if (image.width() > keptSide || image.height() > keptSide)
        image = image.scaled(keptSide, keptSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QCoro::Task<QImage> decodeAside(QByteArray bytes, std::chrono::milliseconds limit) {
    // Shared with the worker, which may outlive this frame: a worker past its time is left to
    // finish alone, and its thread object goes once it has.
    struct Outcome {
        QMutex mutex;
        QImage image;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread *worker = QThread::create([outcome, bytes = std::move(bytes)] {
        QImage image = decode(bytes);
        QMutexLocker lock(&outcome->mutex);
        outcome->image = std::move(image);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // The worker's end reaches this frame through a timer the frame owns: the connection goes
    // with the frame when the wait gives up first, and the signal is only delivered by the event
    // loop, once this frame listens.
    QTimer done;
    done.setSingleShot(true);
    QObject::connect(
        worker, &QThread::finished, &done, [&done] { done.start(0); }, Qt::QueuedConnection);
    // Below the UI's priority: a slow picture must not take the cores from it.
    worker->start(QThread::LowPriority);
    const auto finished = co_await qCoro(&done, &QTimer::timeout, limit);
    if (!finished)
        co_return QImage();
    QMutexLocker lock(&outcome->mutex);
    co_return std::move(outcome->image);
}

void setBudget(std::chrono::milliseconds value) {
    budgetSetting() = value;
}

std::chrono::milliseconds budget() {
    return budgetSetting();
}

} // namespace qv::customer_logo
