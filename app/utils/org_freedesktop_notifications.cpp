#include "utils/org_freedesktop_notifications.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <qcoro/qcorodbuspendingcall.h>

namespace qv {

QDBusArgument &operator<<(QDBusArgument &arg, const NotificationHints &hints) {
    arg.beginMap(QMetaType::QString, qMetaTypeId<QDBusVariant>());
    for (const auto &[key, value] : hints.entries) {
        arg.beginMapEntry();
        arg << key << QDBusVariant(value);
        arg.endMapEntry();
    }
    arg.endMap();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, NotificationHints &hints) {
    hints.entries.clear();
    arg.beginMap();
    while (!arg.atEnd()) {
        QString key;
        QDBusVariant value;
        arg.beginMapEntry();
        arg >> key >> value;
        arg.endMapEntry();
        hints.entries.append({key, value.variant()});
    }
    arg.endMap();
    return arg;
}

namespace {
const QString kSignalSender = QString::fromLatin1(OrgFreedesktopNotifications::busName);
} // namespace

OrgFreedesktopNotifications::OrgFreedesktopNotifications(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {
    static const int registered = qDBusRegisterMetaType<NotificationHints>();
    Q_UNUSED(registered);
    const QString path = QString::fromLatin1(objectPath);
    const QString iface = QString::fromLatin1(interfaceName);
    m_bus.connect(kSignalSender, path, iface, QStringLiteral("NotificationClosed"), QStringLiteral("uu"),
                  this, SLOT(onNotificationClosed(quint32, quint32)));
    m_bus.connect(kSignalSender, path, iface, QStringLiteral("ActionInvoked"), QStringLiteral("us"), this,
                  SLOT(onActionInvoked(quint32, QString)));
}

OrgFreedesktopNotifications::~OrgFreedesktopNotifications() {
    if (!m_bus.isConnected())
        return;
    const QString path = QString::fromLatin1(objectPath);
    const QString iface = QString::fromLatin1(interfaceName);
    m_bus.disconnect(kSignalSender, path, iface, QStringLiteral("NotificationClosed"), QStringLiteral("uu"),
                     this, SLOT(onNotificationClosed(quint32, quint32)));
    m_bus.disconnect(kSignalSender, path, iface, QStringLiteral("ActionInvoked"), QStringLiteral("us"), this,
                     SLOT(onActionInvoked(quint32, QString)));
}

void OrgFreedesktopNotifications::onNotificationClosed(quint32 id, quint32 reason) {
    notificationClosed.add({id, reason});
}

void OrgFreedesktopNotifications::onActionInvoked(quint32 id, const QString &actionKey) {
    actionInvoked.add({id, actionKey});
}

QCoro::Task<QDBusMessage> OrgFreedesktopNotifications::call(QDBusMessage message, QString expectedSignature) {
    if (!m_bus.isConnected())
        throw DBusCallError("D-Bus: not connected");
    QDBusPendingCall pending = m_bus.asyncCall(message);
    co_await pending;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw DBusCallError(
            ("D-Bus " + message.member() + ": " + reply.errorName() + " " + reply.errorMessage())
                .toStdString());
    if (reply.signature() != expectedSignature)
        throw DBusCallError(("D-Bus " + message.member() + ": reply signature \"" + reply.signature() +
                             "\", expected \"" + expectedSignature + "\"")
                                .toStdString());
    co_return reply;
}

QCoro::Task<quint32> OrgFreedesktopNotifications::callNotify(QString appName, quint32 replacesId,
                                                             QString appIcon, QString summary, QString body,
                                                             QStringList actions, NotificationHints hints,
                                                             qint32 expireTimeout) {
    QDBusMessage msg =
        QDBusMessage::createMethodCall(QString::fromLatin1(busName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("Notify"));
    msg << appName << QVariant::fromValue(replacesId) << appIcon << summary << body << actions
        << QVariant::fromValue(hints) << QVariant::fromValue(expireTimeout);
    const QDBusMessage reply = co_await call(msg, QStringLiteral("u"));
    co_return reply.arguments().at(0).toUInt();
}

QCoro::Task<void> OrgFreedesktopNotifications::callCloseNotification(quint32 id) {
    QDBusMessage msg = QDBusMessage::createMethodCall(
        QString::fromLatin1(busName), QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
        QStringLiteral("CloseNotification"));
    msg << QVariant::fromValue(id);
    co_await call(msg, QString());
}

} // namespace qv
