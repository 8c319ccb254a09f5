// libquorvant-relay.so: the push relay's WebSocket as a library of its own, loaded when the push
// service first connects, so that starting the app does not load Qt WebSockets.
#include "late/relay_socket.h"

#include <QObject>
#include <QWebSocket>

namespace {

class WebRelaySocket : public QObject, public qv::RelaySocket {
public:
    explicit WebRelaySocket(QObject *parent)
        : QObject(parent)
        , m_socket(QString(), QWebSocketProtocol::VersionLatest) {
        // A handler may dispose of this socket: each runs from a copy.
        QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
                         [this](const QByteArray &bytes) {
                             if (auto handler = onFrame)
                                 handler(bytes);
                         });
        QObject::connect(
            &m_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
                if (state != QAbstractSocket::ConnectedState && state != QAbstractSocket::UnconnectedState)
                    return;
                if (auto handler = onHandshakeEnd)
                    handler();
            });
        QObject::connect(&m_socket, &QWebSocket::disconnected, this, [this] {
            if (auto handler = onClosed)
                handler();
        });
    }

    ~WebRelaySocket() override { m_socket.disconnect(this); }

    void open(const QUrl &url, qint64 maxMessageBytes) override {
        // Qt's own limit is 2 GiB, all of it buffered before we see a byte.
        m_socket.setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
        m_socket.setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
        m_socket.open(url);
    }
    void close() override { m_socket.close(); }
    bool isOpen() const override { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void dispose() override {
        onFrame = nullptr;
        onHandshakeEnd = nullptr;
        onClosed = nullptr;
        m_socket.disconnect(this);
        m_socket.abort();
        deleteLater();
    }

private:
    QWebSocket m_socket;
};

} // namespace

extern "C" Q_DECL_EXPORT qv::RelaySocket *quorvant_relay_socket_v1(QObject *parent) {
    return new WebRelaySocket(parent);
}
