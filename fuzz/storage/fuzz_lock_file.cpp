// The lock file is left behind by whatever process held it last, possibly one killed half-way
// through writing it. Reading it never crashes, and a file that names no live process never
// keeps the data locked.

#include "fuzz_support.h"

#include "utils/storage/data_lock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qv-fuzz-lock-XXXXXX"));
    const QString path = dir.filePath(QString::fromLatin1(DataLock::fileName));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(fuzz::bytes(data, size));
        file.flush();
        // Left behind a while ago, not being written right now.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    DataLock lock(dir.path());
    const std::optional<qint64> pid = lock.holderPid();
    const bool liveHolder =
        pid && *pid > 0 && *pid <= 0x7fffffff && (::kill(pid_t(*pid), 0) == 0 || errno == EPERM);
    const bool taken = lock.tryAcquire();
    if (!liveHolder)
        fuzz::check(taken, "a lock file naming no live process keeps the lock");
    if (taken) {
        lock.release();
        fuzz::check(!QFile::exists(path), "a released lock leaves no file");
    }
    return 0;
}
