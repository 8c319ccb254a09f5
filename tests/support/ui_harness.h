#pragma once

// The running app frame in the test process, with helpers to find the views' items by
// objectName and tap them as a user would.
#include "task_runner.h"

#include "navigation/navigator.h"
#include "shell/main.h"
#include "utils/network/http_transport.h"

#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

namespace qv::test {

// Stands in for the page a screen is opened from (the accounts list, say): an empty page whose
// screen object is named `name`.
inline Route *standInPage(const QString &name) {
    auto *screen = new QObject;
    screen->setObjectName(name);
    return new Route(QStringLiteral("qrc:/qml/ScreenPage.qml"), Route::Page, screen);
}

// The first item named `name` in the visual tree below `root` (delegates of repeaters and the
// contents of popups included: they have no QObject parent, so findChild misses them).
// `shownOnly` skips hidden and faded-out branches, such as a page on its way out.
inline QQuickItem *findItem(QQuickItem *root, const QString &name, bool shownOnly = false) {
    if (!root || (shownOnly && (!root->isVisible() || root->opacity() <= 0.5)))
        return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name && (!shownOnly || (child->isVisible() && child->opacity() > 0.5)))
            return child;
        if (QQuickItem *found = findItem(child, name, shownOnly))
            return found;
    }
    return nullptr;
}
inline QQuickItem *findItem(QQuickWindow *window, const QString &name, bool shownOnly = false) {
    return findItem(window->contentItem(), name, shownOnly);
}

// Whether `item` and every item above it are visible.
inline bool isShown(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible())
            return false;
    return item != nullptr;
}

// The shown item named `name` below `root` once it appears, or null after `timeoutMs`.
inline QQuickItem *waitForItem(QQuickItem *root, const QString &name, int timeoutMs = 5000) {
    QQuickItem *found = nullptr;
    return QTest::qWaitFor([&] { return (found = findItem(root, name, true)) != nullptr; }, timeoutMs)
               ? found
               : nullptr;
}
inline QQuickItem *waitForItem(QQuickWindow *window, const QString &name, int timeoutMs = 5000) {
    return waitForItem(window->contentItem(), name, timeoutMs);
}

// Columns, rows and layouts place their children when the next frame is prepared: a point taken
// before that is where an item that just appeared will not be drawn (a loaded machine shows it).
inline bool nextFrame(QQuickWindow *window, int timeoutMs = 3000) {
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    return swapped.wait(timeoutMs);
}

// Whether nothing of the frame is moving: the page stack is not in a transition, and every popup
// still shown has finished opening (one on its way in or out is shown but not opened).
inline bool isSettled(QQuickWindow *window) {
    QQuickItem *stack = findItem(window, QStringLiteral("pageStack"));
    if (stack && stack->property("busy").toBool())
        return false;
    const QList<QObject *> objects = window->contentItem()->findChildren<QObject *>();
    for (const QObject *object : objects)
        if (object->inherits("QQuickPopup") && object->property("visible").toBool() &&
            !object->property("opened").toBool())
            return false;
    return true;
}

// Waits until the pushes, pops and popups under way have ended (see isSettled); false when they
// still run after `timeoutMs`.
inline bool waitSettled(QQuickWindow *window, int timeoutMs = 5000) {
    return QTest::qWaitFor([window] { return isSettled(window); }, timeoutMs);
}

inline QImage grab(QQuickItem *item) {
    auto result = item->grabToImage();
    if (!result)
        return {};
    QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
    if (!ready.wait(3000))
        return {};
    return result->image();
}

class UiHarness {
public:
    std::unique_ptr<MyApp> app;

    // The frame without a start page (`startPage` false), or the real start with its routing.
    void start(bool startPage = false) {
        app = std::make_unique<MyApp>();
        if (startPage) {
            QSignalSpy routed(app.get(), &MyApp::routed);
            app->build(true);
            routed.wait(5000);
        } else {
            app->build(false);
        }
    }
    void stop() {
        app.reset();
        net::abandonCalls();
        spin(std::chrono::milliseconds(20));
    }

    Navigator *navigator() const { return app->navigator(); }
    QQuickWindow *window() const { return app->window(); }
    QQuickItem *stack() const { return findItem(window(), QStringLiteral("pageStack")); }

    // The page on top once the stack has settled (no animation running), or null.
    QQuickItem *settledPage(const QString &objectName, int timeoutMs = 5000) {
        QQuickItem *page = nullptr;
        const bool settled = QTest::qWaitFor(
            [&] {
                QQuickItem *s = stack();
                if (!s || s->property("busy").toBool())
                    return false;
                page = s->property("currentItem").value<QQuickItem *>();
                return page && page->objectName() == objectName && page->isVisible();
            },
            timeoutMs);
        return settled ? page : nullptr;
    }

    // Starts the frame with a stand-in page named `below` (see standInPage) and pushes `screen`
    // above it, as another screen would open it. Returns its view once shown, or null; `result`
    // completes with what the screen closes with.
    QQuickItem *openAbove(const QString &below, Route *screen, const QString &viewName,
                          std::optional<QCoro::Task<QVariant>> &result) {
        start();
        navigator()->open(standInPage(below));
        result.emplace(navigator()->push(screen));
        return settledPage(viewName);
    }

    // The PIN entry screen on top once it has read the stored PIN, or null.
    QQuickItem *readyPasswordScreen() {
        QQuickItem *page = settledPage(QStringLiteral("passwordScreen"));
        if (!page || !QTest::qWaitFor([page] { return page->property("ready").toBool(); }, 3000))
            return nullptr;
        return page;
    }

    // Taps the middle of `item` (which must be visible on the top page).
    static bool tap(QQuickItem *item) {
        if (!item || !item->isVisible() || !item->window())
            return false;
        nextFrame(item->window());
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, at);
        return true;
    }
    static bool tap(QQuickItem *root, const QString &name) { return tap(findItem(root, name)); }

    // Types `text` on the keyboard, one key after another (Qt 5's QTest types into widgets only;
    // windows get single keys).
    static void typeKeys(QWindow *window, const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    // Taps digit keys of the keypad on `page`, one per character of `digits`.
    static bool typeDigits(QQuickItem *page, const QString &digits) {
        for (const QChar c : digits)
            if (!tap(page, QStringLiteral("key") + c))
                return false;
        return true;
    }
};

} // namespace qv::test
