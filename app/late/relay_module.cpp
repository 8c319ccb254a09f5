// libquorvant-relay.so: the push relay's secure WebSocket as a library of its own, loaded when the
// push service first connects, so that starting the app does not load TLS.
//
// The client side of RFC 6455 is written out here rather than taken from Qt WebSockets: that
// client reads the relay's answer to the upgrade without any limit (a relay that answered 101 and
// then sent header lines without end grew the app by a gigabyte in half a minute), and it cannot
// tell a refused token from an unreachable relay. Here the answer to the upgrade is bounded in
// size and time, its status is kept, and every frame and message is bounded before it is held.
// The app only reads: it sends no data frames, only the pong and close frames the protocol asks of
// a client.
#include "late/relay_socket.h"

#include <QCryptographicHash>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTimer>

namespace {

using qv::RelayLimits;
using qv::RelaySocket;

// The key the relay must echo, transformed, in Sec-WebSocket-Accept (RFC 6455, 4.2.2).
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

enum Opcode : quint8 { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };
enum CloseCode : quint16 { Normal = 1000, ProtocolError = 1002, TooBig = 1009 };

// A closing relay gets this long to end the TCP connection after our close frame.
constexpr int kClosingGraceMs = 2000;

class WebRelaySocket : public QObject, public RelaySocket {
public:
    explicit WebRelaySocket(QObject *parent)
        : QObject(parent) {
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, this, [this] {
            if (m_state == State::Open)
                return;
            if (m_state == State::Closing) {
                if (m_socket)
                    m_socket->abort();
                ended();
                return;
            }
            fail(m_state == State::Upgrading ? Outcome::Broken : Outcome::Unreachable);
        });
    }

    ~WebRelaySocket() override {
        if (m_socket)
            m_socket->disconnect(this);
    }

    void open(const QUrl &url, const RelayLimits &limits) override {
        m_limits = limits;
        m_url = url;
        m_socket = new QSslSocket(this);
        // Frames are read as they come; this only keeps one burst from piling up unread.
        m_socket->setReadBufferSize(qMax<qint64>(limits.maxMessageBytes, limits.maxHandshakeBytes) +
                                    16 * 1024);
        QObject::connect(m_socket, &QSslSocket::encrypted, this, &WebRelaySocket::sendUpgrade);
        QObject::connect(m_socket, &QSslSocket::readyRead, this, &WebRelaySocket::onReadyRead);
        QObject::connect(m_socket, &QSslSocket::disconnected, this, &WebRelaySocket::onDisconnected);
        QObject::connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_state == State::Connecting || m_state == State::Upgrading)
                fail(m_state == State::Upgrading ? Outcome::Broken : Outcome::Unreachable);
            else if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
                ended();
        });
        m_state = State::Connecting;
        m_deadline.start(limits.handshakeTime);
        // Certificate errors are not ignored: the connection fails and counts as unreachable.
        m_socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    }

    void close() override {
        if (m_state == State::Open) {
            sendControl(Close, closePayload(Normal));
            m_state = State::Closing;
            m_deadline.start(kClosingGraceMs);
        } else if (m_state == State::Connecting || m_state == State::Upgrading) {
            fail(Outcome::Unreachable);
        }
    }

    bool isOpen() const override { return m_state == State::Open; }
    Outcome outcome() const override { return m_outcome; }
    int status() const override { return m_status; }

    void dispose() override {
        onFrame = nullptr;
        onHandshakeEnd = nullptr;
        onClosed = nullptr;
        m_disposed = true;
        shutDown();
        deleteLater();
    }

private:
    enum class State { Idle, Connecting, Upgrading, Open, Closing, Ended };

    void sendUpgrade() {
        if (m_state != State::Connecting)
            return;
        m_state = State::Upgrading;
        QByteArray nonce(16, Qt::Uninitialized);
        QRandomGenerator::system()->generate(nonce.begin(), nonce.end());
        m_key = nonce.toBase64();
        QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
        if (m_url.port() != -1)
            host += ':' + QByteArray::number(m_url.port());
        m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
                        "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    }

    void onReadyRead() {
        if (!m_socket || m_state == State::Ended)
            return;
        if (m_state == State::Connecting) // nothing is expected before our request
            return fail(Outcome::Broken);
        if (m_state == State::Upgrading) {
            // Never more than the limit is held: what is read beyond it is the relay's fault.
            m_buffer += m_socket->read(m_limits.maxHandshakeBytes + 1 - m_buffer.size());
            const int end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buffer.size() > m_limits.maxHandshakeBytes)
                    fail(Outcome::Broken);
                return;
            }
            if (end + 4 > m_limits.maxHandshakeBytes)
                return fail(Outcome::Broken);
            const QByteArray head = m_buffer.left(end);
            m_buffer.remove(0, end + 4);
            if (!acceptUpgrade(head))
                return;
            m_state = State::Open;
            m_outcome = Outcome::Open;
            m_deadline.stop();
            QPointer<WebRelaySocket> self(this);
            if (auto handler = onHandshakeEnd)
                handler();
            if (!self || m_disposed)
                return;
        }
        if (m_state != State::Open && m_state != State::Closing)
            return;
        // Frames may have come with the end of the upgrade answer.
        if (!readFrames())
            return;
        while (m_socket && m_socket->bytesAvailable() > 0 && !m_disposed) {
            // At most one frame's worth beyond what is held, so a flood is read as it is used.
            const qint64 room = m_limits.maxMessageBytes + 14 - m_buffer.size();
            if (room <= 0)
                break;
            m_buffer += m_socket->read(room);
            if (!readFrames())
                return;
        }
    }

    // Status line and headers of the relay's answer. A refusal keeps its status for the caller.
    bool acceptUpgrade(const QByteArray &head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        bool ok = false;
        const int code = status.value(1).toInt(&ok);
        if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || !ok || code < 100 || code > 599) {
            fail(Outcome::Broken);
            return false;
        }
        m_status = code;
        if (code != 101) {
            fail(Outcome::Refused);
            return false;
        }
        const QByteArray expected =
            QCryptographicHash::hash(m_key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
        bool upgrade = false, connection = false, accept = false;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "upgrade")
                upgrade = value.toLower() == "websocket";
            else if (name == "connection")
                connection = value.toLower().contains("upgrade");
            else if (name == "sec-websocket-accept")
                accept = value == expected;
        }
        if (!upgrade || !connection || !accept) {
            fail(Outcome::Broken);
            return false;
        }
        return true;
    }

    // Takes the complete frames off the buffer. False once the connection is being ended or this
    // socket was disposed of by a handler.
    bool readFrames() {
        QPointer<WebRelaySocket> self(this);
        while (m_buffer.size() >= 2) {
            const auto *p = reinterpret_cast<const uchar *>(m_buffer.constData());
            const bool fin = p[0] & 0x80;
            const quint8 opcode = p[0] & 0x0F;
            if ((p[0] & 0x70) || (p[1] & 0x80)) // no extension was agreed; a relay never masks
                return protocolError(ProtocolError);
            quint64 length = p[1] & 0x7F;
            int header = 2;
            if (length == 126) {
                if (m_buffer.size() < 4)
                    return true;
                length = (quint64(p[2]) << 8) | p[3];
                header = 4;
            } else if (length == 127) {
                if (m_buffer.size() < 10)
                    return true;
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = (length << 8) | p[i];
                header = 10;
            }
            const bool control = opcode >= 8;
            if (control && (!fin || length > 125))
                return protocolError(ProtocolError);
            if (!control && length + quint64(m_message.size()) > quint64(m_limits.maxMessageBytes))
                return protocolError(TooBig);
            if (quint64(m_buffer.size()) < header + length)
                return true;
            const QByteArray payload = m_buffer.mid(header, int(length));
            m_buffer.remove(0, header + int(length));
            switch (opcode) {
            case Continuation:
                if (!m_inMessage)
                    return protocolError(ProtocolError);
                m_message += payload;
                break;
            case Text:
            case Binary:
                if (m_inMessage)
                    return protocolError(ProtocolError);
                m_inMessage = true;
                m_messageBinary = opcode == Binary;
                m_message = payload;
                break;
            case Ping:
                if (m_state == State::Open)
                    sendControl(Pong, payload);
                continue;
            case Pong:
                continue;
            case Close:
                if (m_state == State::Open)
                    sendControl(Close, payload.left(2));
                m_state = State::Closing;
                m_deadline.start(kClosingGraceMs);
                m_socket->disconnectFromHost(); // may end the connection at once
                return false;
            default:
                return protocolError(ProtocolError);
            }
            if (!fin)
                continue;
            m_inMessage = false;
            const QByteArray message = std::exchange(m_message, QByteArray());
            // Text frames are not the relay's: they are read and dropped.
            if (m_messageBinary && m_state == State::Open) {
                if (auto handler = onFrame)
                    handler(message);
                if (!self || m_disposed)
                    return false;
            }
        }
        return true;
    }

    bool protocolError(CloseCode code) {
        m_buffer.clear();
        m_message.clear();
        if (m_state == State::Open) {
            sendControl(Close, closePayload(code));
            m_state = State::Closing;
            m_deadline.start(kClosingGraceMs);
            m_socket->disconnectFromHost(); // may end the connection at once
        }
        return false;
    }

    static QByteArray closePayload(quint16 code) {
        QByteArray out(2, Qt::Uninitialized);
        out[0] = char(code >> 8);
        out[1] = char(code & 0xFF);
        return out;
    }

    // A client's frames are masked (RFC 6455, 5.3).
    void sendControl(quint8 opcode, const QByteArray &payload) {
        if (!m_socket)
            return;
        QByteArray frame;
        frame.append(char(0x80 | opcode));
        frame.append(char(0x80 | payload.size()));
        const quint32 mask = QRandomGenerator::system()->generate();
        char key[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
        frame.append(key, 4);
        for (int i = 0; i < payload.size(); ++i)
            frame.append(char(payload[i] ^ key[i % 4]));
        m_socket->write(frame);
        m_socket->flush();
    }

    void onDisconnected() {
        if (m_state == State::Connecting || m_state == State::Upgrading)
            fail(m_state == State::Upgrading ? Outcome::Broken : Outcome::Unreachable);
        else
            ended();
    }

    // The opening failed: nothing of it is kept, and the caller learns it once.
    void fail(Outcome outcome) {
        if (m_state == State::Ended || m_state == State::Open || m_state == State::Closing)
            return;
        m_outcome = outcome;
        shutDown();
        if (auto handler = onHandshakeEnd)
            handler();
    }

    // An open connection ended.
    void ended() {
        if (m_state != State::Open && m_state != State::Closing)
            return;
        shutDown();
        if (auto handler = onClosed)
            handler();
    }

    void shutDown() {
        m_state = State::Ended;
        m_deadline.stop();
        m_buffer = QByteArray();
        m_message = QByteArray();
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
    }

    QSslSocket *m_socket = nullptr;
    QTimer m_deadline;
    RelayLimits m_limits;
    QUrl m_url;
    QByteArray m_key;
    QByteArray m_buffer;
    QByteArray m_message;
    bool m_inMessage = false;
    bool m_messageBinary = false;
    bool m_disposed = false;
    State m_state = State::Idle;
    Outcome m_outcome = Outcome::Pending;
    int m_status = 0;
};

} // namespace

extern "C" Q_DECL_EXPORT qv::RelaySocket *quorvant_relay_socket_v2(QObject *parent) {
    return new WebRelaySocket(parent);
}
