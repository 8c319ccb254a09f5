#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace qv::test {

// A real PNG of one colour: logos are kept only when they decode as pictures.
inline QByteArray filledPng(QRgb color, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace qv::test
