#include "utils/storage/data_lock.h"

#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/storage_file.h"
#include "utils/support/errors.h"

#include <QDebug>
#include <QFileInfo>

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
    return m_lock->tryLock(0);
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
