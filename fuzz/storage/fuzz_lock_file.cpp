// The lock file is left behind by whatever process held it last, possibly one killed half-way
// through writing it. Reading it never crashes, and a file that names no live process never
// keeps the data locked.

#include "fuzz_support.h"

#include "utils/storage/data_lock.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <ctime>

#include <unistd.h>

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    static QTemporaryDir dir(fuzz::scratchTemplate("qv-fuzz-lock"));
    static const QByteArray path = QFile::encodeName(dir.filePath(QString::fromLatin1(DataLock::fileName)));
    // Left behind a minute ago, not being written right now.
    if (!fuzz::putFile(path, data, size, ::time(nullptr) - 60))
        return 0;
    DataLock lock(dir.path());
    const std::optional<qint64> pid = lock.holderPid();
    const bool liveHolder =
        pid && *pid > 0 && *pid <= 0x7fffffff && (::kill(pid_t(*pid), 0) == 0 || errno == EPERM);
    const bool taken = lock.tryAcquire();
    if (!liveHolder)
        fuzz::check(taken, "a lock file naming no live process keeps the lock");
    if (taken) {
        lock.release();
        fuzz::check(::access(path.constData(), F_OK) != 0, "a released lock leaves no file");
    }
    return 0;
}
