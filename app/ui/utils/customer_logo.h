#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace qv::customer_logo {

// What a customer's logo may be. The bytes come from the service (and back from the logo file at
// every start), so the picture they declare is bounded as well as the bytes themselves.
//
// Only raster formats, recognised by their own signature: PNG, JPEG, GIF, ICO (and CUR), BMP.
// A vector picture (SVG, or gzip'd SVGZ) is refused whatever it says: drawing it costs what its
// author wants, and it would be decoded again at each start.
inline constexpr int maxSide = 4096;
inline constexpr qint64 maxPixels = qint64(maxSide) * maxSide;
// The decode runs beside the UI; a picture that is not done by then is given up.
inline constexpr std::chrono::milliseconds defaultBudget{2000};
// The logo is drawn at most 80 pixels high; what is kept of it is never larger than this.
inline constexpr int keptSide = 1024;

// The format the bytes name by their signature ("png", "jpeg", "gif", "ico", "bmp"), or null.
const char *signatureFormat(const QByteArray &bytes);

// The decoded picture, at most keptSide on its longer side, or a null image when the bytes are
// no raster picture of ours, declare more than maxPixels, or cannot be read. Runs on any thread.
QImage decode(const QByteArray &bytes);

// decode() on a thread of its own, given up (null image) when it takes longer than `budget`;
// the event loop runs meanwhile.
QCoro::Task<QImage> decodeAside(QByteArray bytes, std::chrono::milliseconds budget);

// How long decodeAside() may take when the customer parameters ask it (tests shorten it).
void setBudget(std::chrono::milliseconds budget);
std::chrono::milliseconds budget();

} // namespace qv::customer_logo
