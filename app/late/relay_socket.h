#pragma once

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <functional>

class QObject;

namespace qv {

// What the relay may make the socket hold or wait for. Outside the limits the socket ends the
// connection (or the opening) itself.
struct RelayLimits {
    // One frame, and one message of several frames.
    qint64 maxMessageBytes = 64 * 1024;
    // The relay's whole answer to the upgrade request, status line and headers; a real one is a
    // few hundred bytes.
    qint64 maxHandshakeBytes = 16 * 1024;
    // From open() to the end of the relay's answer: the TCP and TLS set-up and the upgrade.
    std::chrono::milliseconds handshakeTime{std::chrono::seconds(10)};
};

// The push relay's secure WebSocket. The library is loaded when the push service first connects,
// after the first frame.
// Every handler runs on the thread that opened the socket, from the event loop, and none runs
// after dispose().
class RelaySocket {
public:
    // How an opening ended.
    enum class Outcome {
        Pending,     // still opening
        Open,        // the relay upgraded the connection
        Unreachable, // no TCP or TLS connection (the relay is away, or its certificate is refused)
        Refused,     // the relay answered the upgrade with another HTTP status (see status())
        Broken,      // the relay's answer was too long, too slow, or not a WebSocket upgrade
    };

    virtual ~RelaySocket() = default;

    // A binary message.
    std::function<void(const QByteArray &)> onFrame;
    // The opening handshake ended, open or not (outcome tells).
    std::function<void()> onHandshakeEnd;
    // The connection ended.
    std::function<void()> onClosed;

    // Set the handlers first: the relay may send right after the handshake.
    virtual void open(const QUrl &url, const RelayLimits &limits) = 0;
    // Ends an open connection; onClosed follows.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual Outcome outcome() const = 0;
    // The HTTP status of the relay's answer to the upgrade; 0 before one came.
    virtual int status() const = 0;
    // Drops the handlers and the connection; the socket goes once control returns to the event
    // loop (its own handler may be the caller), or with its parent.
    virtual void dispose() = 0;
};

// The library's entry: `RelaySocket *quorvant_relay_socket_v2(QObject *parent)`.
inline constexpr const char *kRelayLibrary = "libquorvant-relay.so";
inline constexpr const char *kRelayEntry = "quorvant_relay_socket_v2";

// A new socket owned by `parent`. Throws LateLibraryFailure when the library cannot be loaded.
RelaySocket *newRelaySocket(QObject *parent);

} // namespace qv
