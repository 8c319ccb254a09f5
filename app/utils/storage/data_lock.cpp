#include "utils/storage/data_lock.h"

#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/storage_file.h"
#include "utils/support/errors.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <limits>

namespace qv {

DataLock::DataLock(QString directory)
    : m_path((directory.isEmpty() ? paths::temporaryDirectory() : directory) + QLatin1Char('/') +
             QString::fromLatin1(fileName))
    , m_lock(std::make_unique<QLockFile>(m_path)) {
    // No staleness by age: a holder may run for days. A dead holder's lock is still taken over,
    // since QLockFile checks whether the recorded process lives.
    m_lock->setStaleLockTime(0);
}

DataLock::~DataLock() = default;

bool DataLock::tryAcquire() {
    if (m_lock->isLocked())
        return true;
    try {
        storage_file::makePrivateDirectory(QFileInfo(m_path).absolutePath());
    } catch (const StorageException &e) {
        qWarning() << e.what();
        return false;
    }
    if (m_lock->tryLock(0))
        return true;
    // QLockFile takes over the lock of a dead process only when the file names it and this host.
    // A file without that record (a kill or a power loss between creating the file and writing
    // it leaves it empty) or from another host name would then lock the data out for good, as
    // nothing else ever removes it. Once it is old enough that no live process can still be
    // writing it, it is taken over too.
    if (m_lock->error() != QLockFile::LockFailedError || holderLives())
        return false;
    const QDateTime modified = QFileInfo(m_path).lastModified();
    if (!modified.isValid() || modified.secsTo(QDateTime::currentDateTime()) < kRecordGraceSeconds)
        return false;
    qWarning() << "taking over a lock file that names no live process:" << m_path;
    return m_lock->removeStaleLockFile() && m_lock->tryLock(0);
}

bool DataLock::holderLives() const {
    const std::optional<qint64> pid = holderPid();
    if (!pid || *pid <= 0 || *pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(*pid), 0) == 0 || errno == EPERM;
}

bool DataLock::isHeld() const {
    return m_lock->isLocked();
}

void DataLock::release() {
    m_lock->unlock();
}

std::optional<qint64> DataLock::holderPid() const {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock->getLockInfo(&pid, &host, &application))
        return std::nullopt;
    return pid;
}

} // namespace qv
