#pragma once

// Small shared pieces of the fuzz targets: the application object some readers need, the input
// cut into fields, and a crash with a message when a property does not hold.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::fuzz {

// One application object for the whole run; Qt's event loop and codecs want it.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Template for the QTemporaryDir a target writes its files to, made once per run. It lies in
// /dev/shm when there is one: the code under test makes the same open, write, fsync, rename and
// flock calls as on a disk, but fsync returns at once and no journal is waited for, so an input
// costs the reader's own work instead of the disk's (hundreds of milliseconds per fsync on a busy
// machine). QV_FUZZ_SCRATCH names another folder, to compare.
inline QString scratchTemplate(const char *name) {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    if (qEnvironmentVariableIsSet("QV_FUZZ_SCRATCH"))
        base = qEnvironmentVariable("QV_FUZZ_SCRATCH");
    return base + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("-XXXXXX");
}

// An input's file, written and read back with plain system calls: it is the fixture, not the code
// under test, and QFile's buffers cost more than a small reader under ASan. A non-zero `modified`
// sets the file's time stamp.
inline bool putFile(const QByteArray &path, const void *data, std::size_t size, std::time_t modified = 0) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool done = ::write(fd, data, size) == ssize_t(size);
    if (modified != 0) {
        timespec times[2] = {};
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = modified;
        done = done && ::futimens(fd, times) == 0;
    }
    return ::close(fd) == 0 && done;
}

inline std::optional<QByteArray> fileBytes(const QByteArray &path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, int(n));
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return content;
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
