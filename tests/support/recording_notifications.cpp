/*
 * Plays the notification service on a bus connection of its own. A virtual object passes each
 * incoming call to handle(), which records Notify and CloseNotification calls, answers as the
 * public fields say at that moment, and then emits a Qt signal for the waiting test. Replies go
 * through sendReply(), which can hold them back, except those to GetCapabilities, which leave at
 * once. The emit functions send the service's own D-Bus signals, independently of what was
 * recorded.
 */
#include "recording_notifications.h"

#include <QTimer>
#include <QUuid>

#include <chrono>

namespace qv::test {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

class NotificationsObject : public QDBusVirtualObject {
public:
    explicit NotificationsObject(RecordingNotifications *owner)
        : QDBusVirtualObject(owner)
        , m_owner(owner) {}
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override {
        return m_owner->handle(message);
    }

private:
    RecordingNotifications *m_owner;
};

// QtDBus hands back the existing connection when a name is reused, so the UUID gives each instance
// its own. m_bus is built from m_connectionName and relies on that member being declared first.
RecordingNotifications::RecordingNotifications(const QString &address, QObject *parent)
    : QObject(parent)
    , m_connectionName(QStringLiteral("recording-") + QUuid::createUuid().toString())
    , m_bus(QDBusConnection::connectToBus(address, m_connectionName)) {
    m_object = new NotificationsObject(this);
    // The object is registered before the service name, so a client that sees the name appear
    // already finds the object behind it.
    m_registered = m_bus.isConnected() && m_bus.registerVirtualObject(kPath, m_object) &&
                   m_bus.registerService(kService);
}

RecordingNotifications::~RecordingNotifications() {
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool RecordingNotifications::handle(const QDBusMessage &message) {
    if (message.interface() != kInterface)
        return false;
    if (message.member() == QLatin1String("Notify")) {
        notifyArrivalNs.append(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
        notifyCalls.append(message);
        // An id is used up whatever the reply mode: after a refused first call with id 1, the next
        // call gets 2.
        const quint32 id = nextId++;
        switch (reply) {
        case Reply::Normal:
            sendReply(message.createReply(QVariant::fromValue(id)), notifyDelayMs);
            break;
        // The id goes out as a string (D-Bus type "s") where the normal reply carries an unsigned
        // integer ("u").
        case Reply::WrongSignature:
            sendReply(message.createReply(QVariant::fromValue(QString::number(id))), notifyDelayMs);
            break;
        case Reply::Error:
            sendReply(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                               QStringLiteral("refused")),
                      notifyDelayMs);
            break;
        case Reply::None:
            break;
        }
        Q_EMIT notifyReceived(id);
        return true;
    }
    if (message.member() == QLatin1String("GetCapabilities")) {
        ++capabilityCalls;
        if (capabilities)
            m_bus.send(message.createReply(QVariant(*capabilities)));
        else
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                QStringLiteral("refused")));
        return true;
    }
    if (message.member() == QLatin1String("CloseNotification")) {
        const quint32 id = message.arguments().value(0).toUInt();
        closedIds.append(id);
        // Only Error changes this answer; with WrongSignature or None the caller still gets the
        // normal empty reply.
        if (reply == Reply::Error)
            sendReply(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                               QStringLiteral("refused")),
                      closeDelayMs);
        else
            sendReply(message.createReply(), closeDelayMs);
        Q_EMIT closeReceived(id);
        return true;
    }
    // False tells QtDBus the call was not handled, so the caller gets an error from it.
    return false;
}

void RecordingNotifications::sendReply(const QDBusMessage &reply, int delayMs) {
    if (delayMs <= 0) {
        m_bus.send(reply);
        return;
    }
    // The lambda keeps its own copy of the message, and `this` as context drops a pending reply if
    // the service is destroyed first.
    QTimer::singleShot(delayMs, this, [this, reply] { m_bus.send(reply); });
}

void RecordingNotifications::emitActionInvoked(quint32 id, const QString &actionKey) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal << QVariant::fromValue(id) << actionKey;
    m_bus.send(signal);
}

void RecordingNotifications::emitNotificationClosed(quint32 id, quint32 reason) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    signal << QVariant::fromValue(id) << QVariant::fromValue(reason);
    m_bus.send(signal);
}

} // namespace qv::test
