#include "relay.h"

#include "certificates.h"
#include "standin.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace qv::standin {

// incomingConnection is a protected virtual of QTcpServer, so it takes a subclass to get the raw
// descriptor before Qt wraps it in a plain QTcpSocket.
class Relay::Listener : public QTcpServer {
public:
    explicit Listener(Relay *relay)
        : QTcpServer(relay)
        , m_relay(relay) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_relay->incomingConnection(descriptor); }

private:
    Relay *m_relay;
};

namespace {
QByteArray readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("relay: cannot read " + path.toStdString());
    return f.readAll();
}
} // namespace

// `certificates` is kept by reference and its files are read again for each connection, so it must
// outlive the relay. Port 0 lets the system choose, and port() then reports the real one. A port
// that cannot be bound throws.
Relay::Relay(const Certificates &certificates, quint16 port, QObject *parent)
    : QObject(parent)
    , m_certificates(certificates) {
    m_webSockets = new QWebSocketServer(QStringLiteral("quorvant-relay"), QWebSocketServer::SecureMode, this);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &Relay::onWebSocket);
    m_listener = new Listener(this);
    if (!m_listener->listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("relay: cannot listen: " + m_listener->errorString().toStdString());
}

Relay::~Relay() {
    for (auto &list : m_connections)
        for (QWebSocket *s : list)
            s->abort();
}

quint16 Relay::port() const {
    return m_listener->serverPort();
}

QString Relay::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void Relay::exportEnvironment() const {
    qputenv("QUORVANT_RELAY_HOST", host().toLatin1());
}

void Relay::attach(StandIn &standIn) {
    QPointer<Relay> self(this);
    standIn.setRelayHost(host());
    standIn.setPushSink([self](const PushMessage &message) {
        // Service workers call this from their own threads; the sockets belong to ours.
        QMetaObject::invokeMethod(
            self.data(),
            [self, message] {
                if (self)
                    self->deliver(message);
            },
            Qt::QueuedConnection);
    });
}

void Relay::incomingConnection(qintptr descriptor) {
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return;
    }
    socket->setLocalCertificate(QSslCertificate(readFile(m_certificates.certificateFile()), QSsl::Pem));
    socket->setPrivateKey(QSslKey(readFile(m_certificates.keyFile()), QSsl::Ec, QSsl::Pem));
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onEncrypted(socket); });
    socket->startServerEncryption();
}

// Both endpoints share the port: peek at the request head and either answer /tokens here or hand
// the still unread handshake to the WebSocket server.
void Relay::onEncrypted(QSslSocket *socket) {
    // peek leaves the bytes in the socket's buffer, since the WebSocket server has to read the
    // same handshake itself. Until the blank line arrives the method waits for the next readyRead;
    // a head that reaches 8192 bytes without one ends the connection.
    const QByteArray head = socket->peek(8192);
    if (!head.contains("\r\n\r\n")) {
        if (head.size() >= 8192)
            socket->abort();
        return;
    }
    // The head is complete, so later bytes must not route this socket a second time.
    disconnect(socket, &QSslSocket::readyRead, this, nullptr);
    if (head.startsWith("GET /tokens ") || head.startsWith("GET /tokens?")) {
        socket->readAll();
        ++m_tokenRequests;
        Q_EMIT tokenRequested();
        QTimer::singleShot(tokenDelay, this, [this, s = QPointer<QSslSocket>(socket)] { answerTokens(s); });
        return;
    }
    if (!head.startsWith("GET /v1/")) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // For "GET /v1/abc HTTP/1.1" the token starts at 8 and the space after the path is at 11, so
    // mid(8, 3) gives "abc".
    const int pathEnd = head.indexOf(' ', 4);
    const QString token = QString::fromLatin1(head.mid(8, pathEnd - 8));
    if (m_expired.contains(token)) {
        refuseUpgrade(socket, 410);
        return;
    }
    if (refuseUnknownTokens && !m_issued.contains(token)) {
        refuseUpgrade(socket, 404);
        return;
    }
    if (handshake != Handshake::Normal) {
        answerHostile(socket);
        return;
    }
    // The WebSocket server takes over the socket here, so the deleteLater set up in
    // incomingConnection is removed first; otherwise two parties would decide when it dies.
    disconnect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    m_webSockets->handleConnection(socket);
}

void Relay::refuseUpgrade(QSslSocket *socket, int status) {
    ++m_refusedUpgrades;
    const QByteArray reason = status == 410 ? "Gone" : "Not Found";
    socket->readAll();
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

void Relay::answerHostile(QSslSocket *socket) {
    socket->readAll();
    // No blank line ends these headers, so the client's handshake stays incomplete in both hostile
    // modes.
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n");
    connect(socket, &QSslSocket::disconnected, this, [this] { ++m_hostileEnded; });
    if (handshake != Handshake::EndlessHeaders)
        return;
    // Kept just ahead of the client: the relay's own memory stays small whatever the client does.
    auto more = [this, socket, line = 0]() mutable {
        // Each chunk is roughly 220 KB, so on a fresh socket the first leaves the queue below 256
        // KB, the second takes it past and the loop stops. encryptedBytesWritten runs it again as
        // the queue drains.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
            QByteArray chunk;
            for (int i = 0; i < 1024; ++i)
                chunk += "X-Filler-" + QByteArray::number(++line) + ": " + QByteArray(200, 'a') + "\r\n";
            m_hostileBytes += chunk.size();
            socket->write(chunk);
        }
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, this, more);
    more();
}

void Relay::answerTokens(QPointer<QSslSocket> socket) {
    if (!socket)
        return;
    QByteArray body;
    // A replacement body is sent as it is and nothing enters m_issued, so a token inside it counts
    // as unknown when refuseUnknownTokens is set.
    if (tokenBody) {
        body = *tokenBody;
    } else {
        // 24 random bytes give 32 Base64 characters without padding. '+' and '/' are replaced
        // because the token becomes one path segment, and onWebSocket refuses a token containing
        // '/'.
        const QString token = QString::fromStdString(crypto::base64(crypto::randomBytes(24)))
                                  .replace(QLatin1Char('+'), QLatin1Char('-'))
                                  .replace(QLatin1Char('/'), QLatin1Char('_'));
        m_issued << token;
        body = Json{{"token", token.toStdString()}}.dump().c_str();
    }
    socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void Relay::onWebSocket() {
    while (QWebSocket *socket = m_webSockets->nextPendingConnection()) {
        const QString path = socket->requestUrl().path();
        const QString token = path.mid(4);
        if (!path.startsWith(QLatin1String("/v1/")) || token.isEmpty() || token.contains(QLatin1Char('/'))) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        m_accepted << path;
        m_connections[token].append(socket);
        connect(socket, &QWebSocket::disconnected, this, [this, socket, token] {
            m_connections[token].removeAll(socket);
            socket->deleteLater();
            Q_EMIT disconnected(token);
        });
        // "ONLINE" goes ahead of the held frames, which follow in the order they came. take
        // empties the entry, so a later connection does not get them again.
        send(socket, token, QByteArrayLiteral("ONLINE"), true);
        for (const QByteArray &held : m_held.take(token))
            send(socket, token, held, true);
        Q_EMIT connected(token);
    }
}

void Relay::send(QWebSocket *socket, const QString &token, const QByteArray &bytes, bool binary) {
    if (binary)
        socket->sendBinaryMessage(bytes);
    else
        socket->sendTextMessage(QString::fromUtf8(bytes));
    socket->flush();
    Q_EMIT frameSent(token);
}

void Relay::deliver(const PushMessage &message) {
    const QString token = QString::fromStdString(message.clientToken);
    const QByteArray bytes = QByteArray::fromStdString(message.frame.dump());
    if (sendFrame(token, bytes) == 0)
        m_held[token].append(bytes);
}

int Relay::sendFrame(const QString &token, const QByteArray &bytes, bool binary) {
    // value returns a copy of the list, so a disconnect handled during a send can change
    // m_connections without disturbing this loop. The result counts connections, and 0 is what
    // makes deliver hold the frame.
    const auto sockets = m_connections.value(token);
    for (QWebSocket *s : sockets)
        send(s, token, bytes, binary);
    return int(sockets.size());
}

void Relay::closeConnections(const QString &token) {
    for (QWebSocket *s : m_connections.value(token))
        s->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void Relay::expireToken(const QString &token) {
    // Marked before the closing, so a client that reconnects at once already gets 410.
    m_expired.insert(token);
    closeConnections(token);
}

int Relay::connectionCount(const QString &token) const {
    return int(m_connections.value(token).size());
}

} // namespace qv::standin
