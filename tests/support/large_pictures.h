#pragma once

// Pictures that declare far more pixels than their bytes hold, and the process's memory peak to
// see what reading them costs. Users link ZLIB::ZLIB.
#include <QByteArray>
#include <QFile>

#include <zlib.h>

namespace qv::test {

// A PNG of side × side black RGBA pixels, written by hand: zeros compress about a thousandfold, so
// the file stays small whatever size it declares (and the test never holds the pixels itself).
inline QByteArray blackPng(quint32 side) {
    const auto be32 = [](QByteArray &to, quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            to.append(char((v >> shift) & 0xFF));
    };
    const auto chunk = [&](QByteArray &png, const char *type, const QByteArray &data) {
        be32(png, quint32(data.size()));
        const QByteArray typed = QByteArray(type) + data;
        png.append(typed);
        be32(png, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
    };
    QByteArray header;
    be32(header, side);
    be32(header, side);
    header.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace

    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const QByteArray row(int(1 + 4 * side), '\0'); // filter byte + pixels
    QByteArray packed;
    char out[1 << 16];
    for (quint32 y = 0; y <= side; ++y) {
        const bool last = y == side;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(out, int(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

// An icon file whose one entry is `png` whole (as icon files may hold PNGs); its directory says
// 256 × 256, the most it can say.
inline QByteArray iconHolding(const QByteArray &png) {
    const auto le = [](QByteArray &to, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to.append(char((v >> (8 * i)) & 0xFF));
    };
    QByteArray ico;
    le(ico, 0, 2);             // reserved
    le(ico, 1, 2);             // icon
    le(ico, 1, 2);             // one entry
    ico.append("\0\0\0\0", 4); // 256 wide and high, no palette, reserved
    le(ico, 1, 2);             // planes
    le(ico, 32, 2);            // bits per pixel
    le(ico, quint32(png.size()), 4);
    le(ico, 22, 4); // the PNG follows the directory
    return ico + png;
}

// The process's resident memory ("VmRSS") or its peak since the last reset ("VmHWM"), in kB.
inline qint64 memoryKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak anew at the resident memory of now (the kernel's "5"; no other effect).
inline bool resetMemoryPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace qv::test
