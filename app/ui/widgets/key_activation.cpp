#include "ui/widgets/key_activation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

void KeyActivation::install() {
    static KeyActivation *filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new KeyActivation(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

bool KeyActivation::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *window = qobject_cast<QQuickWindow *>(watched);
    if (!window)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) || key->isAutoRepeat())
        return false;
    QQuickItem *item = window->activeFocusItem();
    // Text fields and views with their own Return handling keep it.
    if (!item || !item->isEnabled() || !item->isVisible() || !item->inherits("QQuickAbstractButton"))
        return false;
    // Qt 5's buttons have no click() to call; they are pressed the way Space presses them, so a
    // checkable, auto-repeating or press-watching button reacts to Return exactly as to Space.
    QPointer<QQuickItem> button(item);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &press);
    if (button) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(button, &release);
    }
    return true;
}

} // namespace qv
