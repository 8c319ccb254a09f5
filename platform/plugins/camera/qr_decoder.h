#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace qv::camera {

// Texts of the QR codes in one picture (camera frame or image file), in the order the decoder
// finds them; empty when there is none. Codes whose content is not valid text are skipped.
QStringList decodeQrCodes(const QImage &image);

// The capture size for a resolution preset ("low", "medium", "high", "max") among the sizes the
// camera offers: the largest one not taller than the preset's height (240, 480, 720 lines; any
// for max); the smallest offered when none is that small. Invalid size for an empty list.
QSize pickResolution(const QList<QSize> &supported, const QString &preset);

} // namespace qv::camera
