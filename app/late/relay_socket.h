#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>

class QObject;

namespace qv {

// The push relay's secure WebSocket. Qt WebSockets lives in a library of its own, loaded when
// the push service first connects, after the first frame.
// Every handler runs on the thread that opened the socket, from the event loop, and none runs
// after dispose().
class RelaySocket {
public:
    virtual ~RelaySocket() = default;

    // A binary message.
    std::function<void(const QByteArray &)> onFrame;
    // The opening handshake ended, open or not (isOpen tells).
    std::function<void()> onHandshakeEnd;
    // The connection ended.
    std::function<void()> onClosed;

    // Set the handlers first: the relay may send right after the handshake. Frames and messages
    // above `maxMessageBytes` make the socket close the connection.
    virtual void open(const QUrl &url, qint64 maxMessageBytes) = 0;
    // Ends an open connection; onClosed follows.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Drops the handlers and the connection; the socket goes once control returns to the event
    // loop (its own handler may be the caller), or with its parent.
    virtual void dispose() = 0;
};

// The library's entry: `RelaySocket *quorvant_relay_socket_v1(QObject *parent)`.
inline constexpr const char *kRelayLibrary = "libquorvant-relay.so";
inline constexpr const char *kRelayEntry = "quorvant_relay_socket_v1";

// A new socket owned by `parent`. Throws LateLibraryError when the library cannot be loaded.
RelaySocket *newRelaySocket(QObject *parent);

} // namespace qv
