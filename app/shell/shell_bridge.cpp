/*
 * Serves the QML shell: resolves view files, compares page stacks, passes close requests to the
 * navigator and keeps a departing screen alive while its view animates out.
 */
#include "shell/shell_bridge.h"

#include "navigation/navigator.h"
#include "shell/page_change.h"

namespace qv {

ShellBridge::ShellBridge(Navigator *navigator, QObject *parent)
    : QObject(parent)
    , m_navigator(navigator) {}

QUrl ShellBridge::viewUrl(const QString &view) const {
    if (view.contains(QLatin1Char(':')))
        return QUrl(view);
    return QUrl(QStringLiteral("qrc:/qml/%1.qml").arg(view));
}

int ShellBridge::pageChange(const QList<QObject *> &shown, const QList<QObject *> &wanted) const {
    return page_change::between(shown, wanted);
}

void ShellBridge::retire(QObject *routeObject, QObject *view) {
    auto *route = qobject_cast<Route *>(routeObject);
    if (!route)
        return;
    QObject *screen = route->screen();
    // A screen not parented to its route is left alone, so a second call for the same route does
    // nothing.
    if (!screen || screen->parent() != route)
        return;
    // Reparenting lets the screen outlive its route; the bridge still deletes it if the view
    // outlasts the bridge.
    screen->setParent(this);
    if (view)
        connect(view, &QObject::destroyed, screen, &QObject::deleteLater);
    else
        screen->deleteLater();
}

void ShellBridge::dismiss(QObject *routeObject) {
    if (auto *route = qobject_cast<Route *>(routeObject); route && m_navigator)
        m_navigator->remove(route);
}

void ShellBridge::back(bool leave) {
    if (m_navigator && m_navigator->closeTopmost())
        return;
    if (leave)
        Q_EMIT closeRequested();
}

} // namespace qv
