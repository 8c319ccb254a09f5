#pragma once

#include "utils/support/errors.h"
#include "utils/support/stream.h"

#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

class QDBusArgument;

namespace qv {

// "NotificationClosed" (uu).
struct OrgFreedesktopNotificationsNotificationClosed {
    quint32 id = 0;
    quint32 reason = 0;
};

// "ActionInvoked" (us).
struct OrgFreedesktopNotificationsActionInvoked {
    quint32 id = 0;
    QString actionKey;
    QString action_key() const { return actionKey; }
};

// Notification hints, marshalled as a{sv} in the order they were added. A QVariantMap would
// sort the keys; the notification service sees them as we list them. Each value keeps its own
// D-Bus type: QString -> s, uchar -> y, bool -> b, QStringList -> as.
struct NotificationHints {
    QList<QPair<QString, QVariant>> entries;
    NotificationHints &add(const QString &key, const QVariant &value) {
        entries.append({key, value});
        return *this;
    }
};
QDBusArgument &operator<<(QDBusArgument &arg, const NotificationHints &hints);
const QDBusArgument &operator>>(const QDBusArgument &arg, NotificationHints &hints);

// Texts from outside (a sign-in request's title and message) go to the notification service
// bounded and as plain text: control characters, invisible format characters (direction marks
// and overrides, zero-width characters, the byte order mark) and line and paragraph separators
// are dropped, and the text is cut at these lengths (in UTF-16 units, never inside a surrogate
// pair) with an ellipsis. The body is the one field a notification service may read as markup:
// for a service that says it does ("body-markup"), its markup is escaped; any other shows it as
// it stands.
inline constexpr int maxNotificationSummary = 120;
inline constexpr int maxNotificationBody = 500;
QString notificationSummary(const QString &text);
QString notificationBody(const QString &text, bool bodyMarkup);
// The same cut for a text shown in our own views.
QString boundedText(const QString &text, int maxLength, bool keepNewlines);

// A bus call that failed: an error reply, no reply, or a reply of another signature.
class DBusCallError : public Exception {
public:
    using Exception::Exception;
};

// Client of the freedesktop notification service on the given bus connection.
class OrgFreedesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr const char *busName = "org.freedesktop.Notifications";
    static constexpr const char *objectPath = "/org/freedesktop/Notifications";
    static constexpr const char *interfaceName = "org.freedesktop.Notifications";

    // Signals are subscribed with the bus name as sender, so QtDBus delivers only those sent by
    // the connection that owns "org.freedesktop.Notifications"; anyone else on the bus can
    // broadcast an ActionInvoked of the same shape, and that must not answer a sign-in request.
    explicit OrgFreedesktopNotifications(QDBusConnection bus, QObject *parent = nullptr);
    ~OrgFreedesktopNotifications() override;

    Stream<OrgFreedesktopNotificationsNotificationClosed> notificationClosed;
    Stream<OrgFreedesktopNotificationsActionInvoked> actionInvoked;

    // Notify (susssasa{sv}i); the reply must be "u", its value is the new id. Summary and body
    // are sent through notificationSummary and notificationBody, the body escaped only for a
    // service whose capabilities include "body-markup" (or whose capabilities cannot be read).
    QCoro::Task<quint32> callNotify(QString appName, quint32 replacesId, QString appIcon, QString summary,
                                    QString body, QStringList actions, NotificationHints hints,
                                    qint32 expireTimeout);
    // CloseNotification (u); the reply must be empty.
    QCoro::Task<void> callCloseNotification(quint32 id);
    // GetCapabilities; the reply must be "as".
    QCoro::Task<QStringList> callGetCapabilities();

private Q_SLOTS:
    void onNotificationClosed(quint32 id, quint32 reason);
    void onActionInvoked(quint32 id, const QString &actionKey);

private:
    QCoro::Task<QDBusMessage> call(QDBusMessage message, QString expectedSignature);
    // Whether the service renders markup in bodies; asked once per service that owns the name.
    QCoro::Task<bool> bodyMarkup();
    QDBusConnection m_bus;
    std::optional<bool> m_bodyMarkup;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::NotificationHints)
