#pragma once

#include "region_service.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <chrono>
#include <optional>

class QSslSocket;
class QWebSocket;
class QWebSocketServer;

namespace qv::standin {

class Certificates;
class StandIn;

// The push relay: one TLS port on 127.0.0.1 that answers "GET /tokens" with a fresh device token
// and upgrades "/v1/<token>" to a secure WebSocket, on which it sends "ONLINE" and then every
// push message the service produces for that token. Lives on the thread that creates it (which
// needs an event loop); the service's push messages may come from any thread.
class Relay : public QObject {
    Q_OBJECT
public:
    explicit Relay(const Certificates &certificates, quint16 port = 0, QObject *parent = nullptr);
    ~Relay() override;

    quint16 port() const;
    QString host() const; // "127.0.0.1:<port>", what QUORVANT_RELAY_HOST takes
    // Sets QUORVANT_RELAY_HOST in this process.
    void exportEnvironment() const;

    // Receives the push messages of every region of `standIn`.
    void attach(StandIn &standIn);
    // Sends one service push to the token's connections; held until the token connects.
    void deliver(const PushMessage &message);

    // Control (tests and the demo program).
    // The /tokens answer is held this long; a body replaces the normal {"token": ...}.
    std::chrono::milliseconds tokenDelay{0};
    std::optional<QByteArray> tokenBody;
    // Tokens the relay no longer takes: an upgrade under one is answered 410 Gone. With
    // refuseUnknownTokens (a relay that has restarted since it issued the token), an upgrade under
    // a token this relay did not issue is answered 404 Not Found.
    bool refuseUnknownTokens = false;
    // Ends the token's connections and refuses it from now on.
    void expireToken(const QString &token);
    // Upgrades refused so far, by status.
    int refusedUpgrades() const { return m_refusedUpgrades; }

    // How the relay answers an upgrade it takes: normally, or as a hostile relay would, with
    // "101" followed by header lines without end (written as fast as the client reads them), or
    // with "101" and then nothing at all.
    enum class Handshake { Normal, EndlessHeaders, Silent };
    Handshake handshake = Handshake::Normal;
    // Bytes written to the hostile handshakes, and how many of those the client has ended.
    qint64 hostileBytes() const { return m_hostileBytes; }
    int hostileHandshakesEnded() const { return m_hostileEnded; }

    // Sends raw bytes to every connection of the token, as a binary frame or a text frame.
    int sendFrame(const QString &token, const QByteArray &bytes, bool binary = true);
    // Closes every connection of the token (the relay going away for a moment).
    void closeConnections(const QString &token);
    int connectionCount(const QString &token) const;

    int tokenRequests() const { return m_tokenRequests; }
    QStringList issuedTokens() const { return m_issued; }
    // Paths of every accepted WebSocket, in order.
    QStringList acceptedPaths() const { return m_accepted; }

Q_SIGNALS:
    void tokenRequested();
    void connected(const QString &token);
    void disconnected(const QString &token);
    // A frame left the relay for `token` (after it was written to the socket).
    void frameSent(const QString &token);

private:
    void incomingConnection(qintptr descriptor);
    class Listener;
    void onEncrypted(QSslSocket *socket);
    void onWebSocket();
    void answerTokens(QPointer<QSslSocket> socket);
    void send(QWebSocket *socket, const QString &token, const QByteArray &bytes, bool binary);
    void refuseUpgrade(QSslSocket *socket, int status);
    void answerHostile(QSslSocket *socket);

    const Certificates &m_certificates;
    Listener *m_listener = nullptr;
    QWebSocketServer *m_webSockets = nullptr;
    QHash<QString, QList<QWebSocket *>> m_connections;
    QHash<QString, QList<QByteArray>> m_held;
    QStringList m_issued;
    QStringList m_accepted;
    int m_tokenRequests = 0;
    QSet<QString> m_expired;
    int m_refusedUpgrades = 0;
    qint64 m_hostileBytes = 0;
    int m_hostileEnded = 0;
};

} // namespace qv::standin
