#pragma once

// Small shared pieces of the fuzz targets: the application object some readers need, the input
// cut into fields, and a crash with a message when a property does not hold.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qv::fuzz {

// One application object for the whole run; Qt's event loop and codecs want it.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

inline QByteArray bytes(const std::uint8_t *data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// The input as fields split at the first `count - 1` NUL bytes; missing fields are empty.
inline QList<QByteArray> fields(const QByteArray &input, int count) {
    QList<QByteArray> out;
    int start = 0;
    for (int i = 0; i < count - 1; ++i) {
        const int end = input.indexOf('\0', start);
        if (end < 0)
            break;
        out.append(input.mid(start, end - start));
        start = end + 1;
    }
    out.append(input.mid(start));
    while (out.size() < count)
        out.append(QByteArray());
    return out;
}

[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline void check(bool holds, const char *what) {
    if (!holds)
        fail(what);
}

} // namespace qv::fuzz
