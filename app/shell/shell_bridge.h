#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include "navigation/navigator.h"

namespace qv {

// What the QML shell (Main.qml) gets from C++: the navigator it mirrors and the few operations
// it cannot do itself.
class ShellBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::Navigator *navigator READ navigator CONSTANT)
public:
    explicit ShellBridge(Navigator *navigator, QObject *parent = nullptr);

    Navigator *navigator() const { return m_navigator; }

    // The QML file of a route's view: a view name is the shipped qrc:/qml/<name>.qml; a view that
    // is a URL (a test's or the screenshot tool's own page) is that file.
    Q_INVOKABLE QUrl viewUrl(const QString &view) const;
    // The page_change::Kind that takes the stack from the `shown` items to the `wanted` ones.
    Q_INVOKABLE int pageChange(const QList<QObject *> &shown, const QList<QObject *> &wanted) const;
    // A route has left the stack while its view still animates out: its screen stays alive
    // until `view` is destroyed (the route itself goes as the navigator decides).
    Q_INVOKABLE void retire(QObject *route, QObject *view);
    // The user closed an overlay (tap outside, Escape).
    Q_INVOKABLE void dismiss(QObject *route);
    // Back key or gesture: closes the topmost layer; at the root, `leave` closes the window.
    Q_INVOKABLE void back(bool leave);

Q_SIGNALS:
    // The window should close (back at the root).
    void closeRequested();

private:
    QPointer<Navigator> m_navigator;
};

} // namespace qv
