#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::test {

// A notification service for tests: owns "org.freedesktop.Notifications" on the bus at
// `address`, records every call as the raw message (so its signature can be checked) and can
// emit the service's signals itself.
class RecordingNotifications : public QObject {
    Q_OBJECT
public:
    enum class Reply { Normal, WrongSignature, Error, None };

    explicit RecordingNotifications(const QString &address, QObject *parent = nullptr);
    ~RecordingNotifications() override;

    bool isRegistered() const { return m_registered; }
    QDBusConnection connection() const { return m_bus; }

    QList<QDBusMessage> notifyCalls;
    QList<quint32> closedIds;
    // When each Notify call arrived, std::chrono::steady_clock in nanoseconds.
    QList<qint64> notifyArrivalNs;
    Reply reply = Reply::Normal;
    quint32 nextId = 1;
    // A slow service: replies to Notify and CloseNotification are sent this much later.
    int notifyDelayMs = 0;
    int closeDelayMs = 0;
    // What GetCapabilities answers; none: an error reply. The default renders markup in bodies.
    std::optional<QStringList> capabilities = defaultCapabilities();
    int capabilityCalls = 0;
    static QStringList defaultCapabilities() {
        return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
    }

    void emitActionInvoked(quint32 id, const QString &actionKey);
    void emitNotificationClosed(quint32 id, quint32 reason);

Q_SIGNALS:
    void notifyReceived(quint32 id);
    void closeReceived(quint32 id);

private:
    friend class NotificationsObject;
    bool handle(const QDBusMessage &message);
    void sendReply(const QDBusMessage &reply, int delayMs);
    QString m_connectionName;
    QDBusConnection m_bus;
    QDBusVirtualObject *m_object = nullptr;
    bool m_registered = false;
};

} // namespace qv::test
