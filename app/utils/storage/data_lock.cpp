#include "utils/storage/data_lock.h"

#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "platform/plugins/secure_storage/storage_file.h"
#include "utils/support/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {
std::optional<QString> &keptOffReason() {
    static std::optional<QString> reason;
    return reason;
}
} // namespace

void DataLock::keepOff(std::optional<QString> reason) {
    keptOffReason() = std::move(reason);
}

std::optional<QString> DataLock::keptOff() {
    return keptOffReason();
}

DataLock::DataLock(QString directory)
    : m_path((directory.isEmpty() ? paths::temporaryDirectory() : directory) + QLatin1Char('/') +
             QString::fromLatin1(fileName)) {}

DataLock::~DataLock() {
    release();
}

DataLock::Status DataLock::acquire() {
    if (m_fd >= 0)
        return Status::Acquired;
    m_error.clear();
    try {
        storage_file::makePrivateDirectory(QFileInfo(m_path).absolutePath());
    } catch (const StorageException &e) {
        m_error = QString::fromStdString(e.what());
        return Status::CannotWrite;
    }
    const QByteArray path = QFile::encodeName(m_path);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            m_error = QStringLiteral("cannot create the lock file %1: %2")
                          .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return Status::CannotWrite;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Status::Held;
            m_error = QStringLiteral("cannot lock %1: %2")
                          .arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
            return Status::CannotWrite;
        }
        // The holder before us may have removed the file between our open and our lock: a lock
        // on a file no longer at the path keeps nobody out.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            m_fd = fd;
            break;
        }
        ::close(fd);
    }
    if (m_fd < 0) {
        m_error = QStringLiteral("the lock file %1 keeps being replaced").arg(m_path);
        return Status::CannotWrite;
    }
    // The holder's details, for messages only: a full disk that cannot take them leaves the lock
    // held all the same.
    const QByteArray info = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, info.constData(), size_t(info.size()), 0) != info.size())
        (void)::ftruncate(m_fd, 0);
    // Holding the lock, no other process is saving the store: any temporary copy of it is what a
    // killed save left behind.
    const QString store = QFileInfo(m_path).absolutePath() + QLatin1Char('/') +
                          QString::fromLatin1(SecureStoragePlugin::fileName);
    if (const int removed = storage_file::removeTemporaries(store))
        qInfo("Removed %d temporary copies a killed save left", removed);
    return Status::Acquired;
}

void DataLock::release() {
    if (m_fd < 0)
        return;
    // Removed while still locked, so nobody can lock the file on its way out.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

std::optional<qint64> DataLock::holderPid() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 pid = file.readLine(32).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace qv
