#include "utils/org_freedesktop_notifications.h"

#include "platform/support/wait.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDebug>
#include <QPointer>

#include <algorithm>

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
    // Another service taking the name may render bodies otherwise.
    auto *watcher =
        new QDBusServiceWatcher(kSignalSender, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                     [this] { m_bodyMarkup.reset(); });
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
    // Held by the frame, so the connection outlives the pending call even when this client and
    // its owner go first (the call's data belongs to the connection).
    const QDBusConnection bus = m_bus;
    QDBusPendingCall pending = bus.asyncCall(message);
    if (!pending.isFinished()) {
        // A wait on a signal (QCoro's core) rather than QCoro's D-Bus awaiter: its library would be
        // loaded before the first frame for this one wait. A call that has finished meanwhile
        // still signals the watcher, from the event loop.
        QDBusPendingCallWatcher watcher(pending);
        // A client deleted meanwhile (its service gone with it) ends the wait: a reply may never
        // come once the connection is closed.
        const wait::Woken woken =
            co_await wait::forSignal(this, &watcher, &QDBusPendingCallWatcher::finished);
        if (woken != wait::Woken::Signalled)
            throw DBusCallError(("D-Bus " + message.member() + ": notifications client gone").toStdString());
    }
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

namespace {

bool isDropped(char32_t u, bool keepNewlines) {
    if (u == '\n')
        return !keepNewlines;
    if (u < 0x20 || (u >= 0x7F && u < 0xA0))
        return true;
    // Format characters (direction marks, overrides and isolates, zero-width characters, the byte
    // order mark) are invisible and can make the shown text read differently from the sent one;
    // line and paragraph separators break a line where the text says it has none.
    switch (QChar::category(u)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString boundedText(const QString &text, int maxLength, bool keepNewlines) {
    QString out;
    out.reserve(std::min(int(text.size()), maxLength + 1));
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        // Characters beyond the first plane are judged whole (format characters live there too);
        // a lone surrogate is kept as it came.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
        if (isDropped(code, keepNewlines)) {
            if (pair)
                ++i;
            if (c != QLatin1Char('\n') && c != QLatin1Char('\t'))
                continue;
            c = QLatin1Char(' ');
        }
        if (out.size() >= maxLength) {
            if (!out.isEmpty() && out.at(out.size() - 1).isHighSurrogate())
                out.chop(1);
            out.append(QChar(0x2026));
            break;
        }
        out.append(c);
    }
    return out;
}

QString notificationSummary(const QString &text) {
    return boundedText(text, maxNotificationSummary, false);
}

QString notificationBody(const QString &text, bool bodyMarkup) {
    const QString plain = boundedText(text, maxNotificationBody, true);
    return bodyMarkup ? plain.toHtmlEscaped() : plain;
}

QCoro::Task<bool> OrgFreedesktopNotifications::bodyMarkup() {
    if (m_bodyMarkup)
        co_return *m_bodyMarkup;
    QPointer<OrgFreedesktopNotifications> self(this);
    bool markup = true;
    try {
        const QStringList capabilities = co_await callGetCapabilities();
        markup = capabilities.contains(QLatin1String("body-markup"));
        if (self)
            m_bodyMarkup = markup;
    } catch (const DBusCallError &e) {
        // Unknown: escaped, so that no outside text can turn into a link or a picture. Asked
        // again with the next notification.
        qDebug() << "Notification capabilities not read:" << e.what();
    }
    co_return markup;
}

QCoro::Task<quint32> OrgFreedesktopNotifications::callNotify(QString appName, quint32 replacesId,
                                                             QString appIcon, QString summary, QString body,
                                                             QStringList actions, NotificationHints hints,
                                                             qint32 expireTimeout) {
    QDBusMessage msg =
        QDBusMessage::createMethodCall(QString::fromLatin1(busName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("Notify"));
    QPointer<OrgFreedesktopNotifications> self(this);
    const bool markup = co_await bodyMarkup();
    if (!self)
        throw DBusCallError("D-Bus Notify: notifications client gone");
    msg << appName << QVariant::fromValue(replacesId) << appIcon << notificationSummary(summary)
        << notificationBody(body, markup) << actions << QVariant::fromValue(hints)
        << QVariant::fromValue(expireTimeout);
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

QCoro::Task<QStringList> OrgFreedesktopNotifications::callGetCapabilities() {
    const QDBusMessage msg =
        QDBusMessage::createMethodCall(QString::fromLatin1(busName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await call(msg, QStringLiteral("as"));
    co_return reply.arguments().at(0).toStringList();
}

} // namespace qv
