/*
 * Checks the layer stack of Navigator: how routes are counted, closed and awaited. Each test puts
 * a root page in place with replaceAll, then adds layers with push, which returns a task, or with
 * open, whose return value goes unused. Closing a pushed layer by pop, remove, replaceAll or the
 * navigator's own destruction ends its task, with the given value or with an invalid QVariant.
 */
#include "task_runner.h"

#include "navigation/navigator.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qv;

class TestNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pushCompletesWithPopResult() {
        Navigator nav;
        nav.replaceAll(new Route(QStringLiteral("Root"), Route::Page));
        auto task = nav.push(new Route(QStringLiteral("Dialog"), Route::Dialog));
        QCOMPARE(nav.depth(), 2);
        QVERIFY(nav.canPop());
        QVERIFY(nav.pop(QStringLiteral("QR")));
        // The layer closed before anything waited on its task, so the result has to be kept until
        // then.
        QCOMPARE(test::runTask(std::move(task)).toString(), QStringLiteral("QR"));
        QCOMPARE(nav.depth(), 1);
        QVERIFY(!nav.canPop());
        QVERIFY(!nav.pop()); // the root stays
        QVERIFY(!nav.closeTopmost());
    }

    void replaceAllLeavesOnlyTheNewRouteAndEndsOthers() {
        Navigator nav;
        nav.replaceAll(new Route(QStringLiteral("Intro"), Route::Page));
        auto sheet = nav.push(new Route(QStringLiteral("Sheet"), Route::BottomSheet));
        QObject *screen = new QObject;
        QPointer<QObject> screenGuard = screen;
        auto *old = nav.top();
        old->setObjectName(QStringLiteral("old"));
        nav.replaceAll(new Route(QStringLiteral("List"), Route::Page, nullptr));
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.top()->view(), QStringLiteral("List"));
        // Replacing the stack gives the sheet no result, so its waiter gets an invalid QVariant
        // instead of hanging.
        QVERIFY(!test::runTask(std::move(sheet)).isValid());
        delete screen;
    }

    void screenGoesAwayWithItsRoute() {
        Navigator nav;
        nav.replaceAll(new Route(QStringLiteral("Root"), Route::Page));
        auto *screen = new QObject;
        QPointer<QObject> guard = screen;
        nav.open(new Route(QStringLiteral("Page"), Route::Page, screen));
        QCOMPARE(nav.topPage()->screen(), screen);
        nav.popUntilRoot();
        // The deletion may be left to the event loop, so the guard is read only after a spin.
        test::spin();
        QVERIFY(guard.isNull());
    }

    // Deferred deletions carried out before the event loop turns (as QTest does after every test
    // function) must not drop a closed layer's result on its way to the waiter.
    void resultOutrunsFlushedDeletions() {
        Navigator nav;
        nav.replaceAll(new Route(QStringLiteral("Root"), Route::Page));
        auto dialog = nav.push(new Route(QStringLiteral("Dialog"), Route::Dialog));
        QVERIFY(nav.pop(42));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(test::runTask(std::move(dialog), std::chrono::seconds(2)).toInt(), 42);
    }

    void removeClosesOneLayerUnderAnother() {
        Navigator nav;
        nav.replaceAll(new Route(QStringLiteral("Root"), Route::Page));
        auto *sheet = new Route(QStringLiteral("Sheet"), Route::BottomSheet);
        auto sheetTask = nav.push(sheet);
        nav.open(new Route(QStringLiteral("Dialog"), Route::Dialog));
        // Attached once both layers are in place, so the count of 1 covers remove alone.
        QSignalSpy removed(&nav, &Navigator::removed);
        QVERIFY(nav.remove(sheet, true));
        QCOMPARE(removed.count(), 1);
        // Root, Sheet, Dialog has become Root, Dialog: the top is unchanged, and topPage looks
        // past the dialog to the root.
        QCOMPARE(nav.top()->view(), QStringLiteral("Dialog"));
        QCOMPARE(nav.topPage()->view(), QStringLiteral("Root"));
        QCOMPARE(test::runTask(std::move(sheetTask)).toBool(), true);
        QVERIFY(!nav.remove(sheet)); // already gone
    }

    // A navigator going away (the app closing, a test's teardown) ends every wait on its layers
    // with no result, and the caller's coroutine runs to its end: nothing stays suspended.
    void teardownEndsWaitsOnLayers() {
        bool callerEnded = false;
        // Valid to begin with, so an invalid value at the end proves the assignment ran.
        QVariant seen = QStringLiteral("unset");
        // The coroutine uses the captures after it resumes, so caller, callerEnded and seen have
        // to outlive the block that destroys the navigator.
        auto caller = [&](Navigator &nav) -> QCoro::Task<void> {
            seen = co_await nav.push(new Route(QStringLiteral("Sheet"), Route::BottomSheet));
            callerEnded = true;
        };
        {
            Navigator nav;
            nav.replaceAll(new Route(QStringLiteral("Root"), Route::Page));
            caller(nav);
            nav.open(new Route(QStringLiteral("Dialog"), Route::Dialog));
            QVERIFY(!callerEnded);
        }
        // No event loop turn comes in between: the wait has ended by the time the destructor
        // returns.
        QVERIFY(callerEnded);
        QVERIFY(!seen.isValid());
    }
};

QTEST_GUILESS_MAIN(TestNavigator)
#include "tst_navigator.moc"
