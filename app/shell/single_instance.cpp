#include "shell/single_instance.h"

#include "build_config.h"
#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/storage_file.h"
#include "utils/storage/data_lock.h"
#include "utils/support/errors.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace qv {

namespace {
constexpr char activateMessage[] = "activate\n";
// "open " and the link in Base64, one line per link: a link holds no byte that could end the line.
constexpr char openPrefix[] = "open ";
constexpr int maxLinksPerLaunch = 4;
constexpr qint64 maxRequestLine = 16 + (SingleInstance::maxLinkBytes + 2) / 3 * 4;
// What one connection may send in all: a request line or two per link.
constexpr qint64 maxConnectionBytes = (maxLinksPerLaunch + 1) * (maxRequestLine + 1);

bool isLink(const QString &text) {
    return text.startsWith(QLatin1String("otpauth:"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("otpauth-migration:"), Qt::CaseInsensitive);
}
} // namespace

QStringList SingleInstance::linksInArguments(const QStringList &arguments) {
    QStringList links;
    for (int i = 1; i < arguments.size() && links.size() < maxLinksPerLaunch; ++i) {
        const QString &argument = arguments[i];
        if (isLink(argument) && argument.toUtf8().size() <= maxLinkBytes)
            links.append(argument);
    }
    return links;
}

SingleInstance::SingleInstance(QString socketPath, QString lockDirectory, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_lock(std::make_unique<DataLock>(std::move(lockDirectory))) {
    if (m_socketPath.isEmpty()) {
        // The runtime folder belongs to this user alone (mode 0700; Qt gives none when it is
        // not), so nobody else can reach or squat on the socket. Without one, a folder of our
        // own in the storage folder, never the shared temporary folder another user could take
        // the path in first.
        QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (dir.isEmpty()) {
            dir = paths::temporaryDirectory() + QStringLiteral("/run");
            try {
                storage_file::makePrivateDirectory(dir);
            } catch (const StorageException &e) {
                qWarning() << e.what();
            }
        }
        m_socketPath = QDir(dir).filePath(QString::fromUtf8(build::appId) + QStringLiteral(".socket"));
    }
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::signalRunning(int timeoutMs, const QStringList &links) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(activateMessage);
    for (const QString &link : links)
        socket.write(openPrefix + link.toUtf8().toBase64() + '\n');
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::claim(const QStringList &links) {
    if (signalRunning(500, links))
        return false;
    const DataLock::Status status = m_lock->acquire();
    if (status == DataLock::Status::CannotWrite) {
        // A read-only data folder (or a full disk): the accounts can still be shown, and saves
        // fail where they are made.
        qWarning().noquote() << "Starting without the data lock:" << m_lock->errorString();
    } else if (status == DataLock::Status::Held) {
        // Another instance may hold the lock and not listen yet: give it a moment.
        QDeadlineTimer deadline(2000);
        while (!deadline.hasExpired()) {
            if (signalRunning(200, links))
                return false;
            QThread::msleep(100);
        }
        const auto pid = m_lock->holderPid();
        qWarning().noquote() << "Another process owns the data" << (pid ? QString::number(*pid) : QString())
                             << "- not starting a second writer";
        m_dataHeld = true;
        return false;
    }
    listen();
    return true;
}

std::optional<qint64> SingleInstance::holderPid() const {
    return m_lock->holderPid();
}

bool SingleInstance::retryClaim() {
    if (m_lock->isHeld())
        return true;
    const DataLock::Status status = m_lock->acquire();
    if (status == DataLock::Status::Held)
        return false;
    if (status == DataLock::Status::CannotWrite)
        qWarning().noquote() << "Starting without the data lock:" << m_lock->errorString();
    m_dataHeld = false;
    listen();
    return true;
}

void SingleInstance::listen() {
    // Holding the lock, any socket left at the path is a dead instance's.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath))
        qWarning().noquote() << "Cannot listen for later launches:" << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

void SingleInstance::onConnection() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->setReadBufferSize(maxRequestLine + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
    }
}

void SingleInstance::readRequests(QLocalSocket *socket) {
    // Only the known requests are acted on; a line too long or unknown ends the connection.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(maxRequestLine + 1);
        const qint64 total = socket->property("qvReceived").toLongLong() + line.size();
        socket->setProperty("qvReceived", total);
        if (!line.endsWith('\n') || total > maxConnectionBytes) {
            socket->abort();
            return;
        }
        if (line == activateMessage) {
            Q_EMIT activationRequested();
        } else if (line.startsWith(openPrefix)) {
            const auto decoded = QByteArray::fromBase64Encoding(
                line.mid(int(sizeof openPrefix) - 1).chopped(1), QByteArray::AbortOnBase64DecodingErrors);
            const QString link = decoded ? QString::fromUtf8(decoded.decoded) : QString();
            if (decoded && decoded.decoded.size() <= maxLinkBytes && isLink(link))
                Q_EMIT linkReceived(link);
        } else {
            socket->abort();
            return;
        }
    }
    // A full buffer without a line end is no request of ours.
    if (socket->bytesAvailable() > maxRequestLine)
        socket->abort();
}

} // namespace qv
