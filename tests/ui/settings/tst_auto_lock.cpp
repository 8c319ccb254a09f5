// The PIN asked for again after a time away or idle, on a clock the test moves: the rules, the
// stored choice, and the lock over a real frame with a dialog and a sign-in sheet beneath it.
#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "ui/accounts/widgets/delete_account_sheet.h"
#include "ui/settings/auto_lock.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/steady_clock.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/clock.h"
#include "utils/support/lock_state.h"

#include <QKeyEvent>
#include <QtTest>

using namespace qv;
using test::UiHarness;

namespace {

const QString kPin = QStringLiteral("4826");

void storePin(std::optional<QString> pin) {
    test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), std::move(pin)));
}

// A lock that only hears what the test tells it (no application state, no input filter).
struct DrivenLock {
    AutoLock lock;
    explicit DrivenLock(int timeout) {
        test::runTask(lock.setTimeoutSeconds(timeout));
        lock.noteActivity();
    }
    bool lockedAfter() {
        // The PIN is read before the lock closes.
        return QTest::qWaitFor([this] { return lock.locked(); }, 300);
    }
};

} // namespace

class TestAutoLock : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;
    // The wall clock, and the steady clock the lock measures time on.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    qint64 steadyMs = 5'000'000;
    QList<int> exits;

    // Time passing: both clocks move.
    void advance(int seconds) {
        now = now.addSecs(seconds);
        steadyMs += qint64(seconds) * 1000;
    }

    QQuickItem *lockView() const {
        return test::findItem(ui.window()->contentItem(), QStringLiteral("passwordScreen"));
    }

private Q_SLOTS:
    void initTestCase() {
        test::runTask(CustomerParams::init());
        clock::setOverride([this] { return now; });
        steady_clock::setOverride([this] { return steadyMs; });
        PasswordScreen::setExitHandler([this](int status) { exits << status; });
    }
    void cleanupTestCase() {
        clock::setOverride({});
        steady_clock::setOverride({});
        PasswordScreen::setExitHandler({});
    }
    void init() {
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        test::runTask(
            SecureKeyValueStorage::instance().write(QStringLiteral("autoLockTimeout"), std::nullopt));
        storePin(kPin);
        exits.clear();
    }
    void cleanup() {
        ui.stop();
        AutoLock::setInstance(nullptr);
    }

    // Away (background, or the window not active) for the chosen time locks while still away,
    // when the away check runs (its timer), and stays locked on the return; a shorter time does
    // not lock; "never" never does; "immediately" locks as the app goes.
    void awayAndBack_data() {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("awaySeconds");
        QTest::addColumn<bool>("locks");
        QTest::newRow("default, 2 min 1 s") << int(AutoLock::defaultTimeout) << 121 << true;
        QTest::newRow("default, exactly 2 min") << int(AutoLock::defaultTimeout) << 120 << true;
        QTest::newRow("default, 1 min 59 s") << int(AutoLock::defaultTimeout) << 119 << false;
        QTest::newRow("30 s, 31 s") << 30 << 31 << true;
        QTest::newRow("5 min, 4 min") << 300 << 240 << false;
        QTest::newRow("immediately, 1 s") << int(AutoLock::immediately) << 1 << true;
        QTest::newRow("never, a day") << int(AutoLock::never) << 86400 << false;
    }
    void awayAndBack() {
        QFETCH(int, timeout);
        QFETCH(int, awaySeconds);
        QFETCH(bool, locks);
        DrivenLock d(timeout);
        d.lock.applicationStateChanged(Qt::ApplicationSuspended);
        QCOMPARE(d.lockedAfter(), timeout == AutoLock::immediately);
        // Going away and a second state change while away count from the first.
        advance(awaySeconds / 2);
        d.lock.applicationStateChanged(Qt::ApplicationHidden);
        advance(awaySeconds - awaySeconds / 2);
        d.lock.checkIdle();
        QCOMPARE(d.lockedAfter(), locks);
        QCOMPARE(lock_state::locked(), locks);
        d.lock.applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(d.lockedAfter(), locks);
        QCOMPARE(lock_state::locked(), locks);
    }

    // The wall clock set back or forward changes nothing: with "lock after: 30 s" the app locks
    // after 30 s idle or away, not before and not later.
    void wallClockMoved_data() {
        QTest::addColumn<int>("wallSeconds");
        QTest::addColumn<bool>("away");
        QTest::newRow("idle, back 2 min") << -120 << false;
        QTest::newRow("idle, back an hour") << -3600 << false;
        QTest::newRow("idle, forward an hour") << 3600 << false;
        QTest::newRow("away, back 2 min") << -120 << true;
        QTest::newRow("away, back an hour") << -3600 << true;
        QTest::newRow("away, forward an hour") << 3600 << true;
    }
    void wallClockMoved() {
        QFETCH(int, wallSeconds);
        QFETCH(bool, away);
        DrivenLock d(30);
        if (away)
            d.lock.applicationStateChanged(Qt::ApplicationSuspended);
        advance(5);
        now = now.addSecs(wallSeconds);
        advance(24);
        d.lock.checkIdle();
        QVERIFY(!d.lockedAfter());
        advance(1);
        d.lock.checkIdle();
        QVERIFY(d.lockedAfter());
    }

    // Without input for the chosen time the app locks; input resets the count. With
    // "immediately" the idle rule waits the shortest idle time, or reading would be impossible.
    void idle_data() {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("idleLimit");
        QTest::newRow("default") << int(AutoLock::defaultTimeout) << int(AutoLock::defaultTimeout);
        QTest::newRow("immediately") << int(AutoLock::immediately) << int(AutoLock::shortestIdle);
    }
    void idle() {
        QFETCH(int, timeout);
        QFETCH(int, idleLimit);
        AutoLock::setCheckInterval(std::chrono::milliseconds(20));
        AutoLock lock;
        // The real watchers: input reaches it through the application's event filter, the
        // check runs on its timer.
        lock.start();
        AutoLock::setCheckInterval(std::chrono::seconds(5));
        test::runTask(lock.setTimeoutSeconds(timeout));
        QObject target;
        advance(idleLimit - 1);
        lock.checkIdle();
        QVERIFY(!QTest::qWaitFor([&] { return lock.locked(); }, 100));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&target, &press);
        advance(idleLimit - 1);
        lock.checkIdle();
        QVERIFY(!QTest::qWaitFor([&] { return lock.locked(); }, 100));
        advance(1);
        QTRY_VERIFY(lock.locked());
        // "Never" switches the idle rule off.
        DrivenLock never(AutoLock::never);
        advance(86400);
        never.lock.checkIdle();
        QVERIFY(!never.lockedAfter());
    }

    // With no PIN nothing ever locks, whatever the time away or idle.
    void noPinNeverLocks() {
        storePin(std::nullopt);
        DrivenLock d(AutoLock::immediately);
        d.lock.applicationStateChanged(Qt::ApplicationSuspended);
        advance(3600);
        d.lock.applicationStateChanged(Qt::ApplicationActive);
        d.lock.checkIdle();
        QVERIFY(!d.lockedAfter());
        QVERIFY(!lock_state::locked());
    }

    // The idle check wakes the app only while it could lock: a PIN set, a time other than
    // "never", the app in front. A PIN set or removed later is heard of.
    void idleCheckRunsOnlyWhenItCanLock() {
        storePin(std::nullopt);
        AutoLock lock;
        AutoLock::setInstance(&lock);
        lock.start();
        test::runTask(lock.loadPinState());
        QVERIFY(!lock.idleCheckRunning());
        storePin(kPin);
        AutoLock::pinChanged();
        QTRY_VERIFY(lock.idleCheckRunning());
        test::runTask(lock.setTimeoutSeconds(AutoLock::never));
        QVERIFY(!lock.idleCheckRunning());
        test::runTask(lock.setTimeoutSeconds(300));
        QVERIFY(lock.idleCheckRunning());
        lock.applicationStateChanged(Qt::ApplicationSuspended);
        QVERIFY(!lock.idleCheckRunning());
        lock.applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(lock.idleCheckRunning());
        storePin(std::nullopt);
        AutoLock::pinChanged();
        QTRY_VERIFY(!lock.idleCheckRunning());
        AutoLock::setInstance(nullptr);
    }

    // The choice is stored with the other settings and read by the next start; a value that is
    // not one of the choices is refused, and a stored one that is not gives the default.
    void choicePersists() {
        {
            AutoLock lock;
            QCOMPARE(lock.timeoutSeconds(), int(AutoLock::defaultTimeout));
            test::runTask(lock.setTimeoutSeconds(300));
            test::runTask(lock.setTimeoutSeconds(42));
            QCOMPARE(lock.timeoutSeconds(), 300);
        }
        QCOMPARE(test::runTask(SecureKeyValueStorage::instance().read(QStringLiteral("autoLockTimeout"))),
                 QStringLiteral("300"));
        AutoLock next;
        test::runTask(next.loadTimeout());
        QCOMPARE(next.timeoutSeconds(), 300);
        for (const char *stored : {"42", "two minutes", ""}) {
            test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("autoLockTimeout"),
                                                                  QString::fromLatin1(stored)));
            test::runTask(next.loadTimeout());
            QCOMPARE(next.timeoutSeconds(), int(AutoLock::defaultTimeout));
        }
    }

    // The lock over the running frame: it covers a dialog and a sheet that opened beneath it
    // while locked, Escape reaches neither, the keyboard types the PIN, and afterwards the stack
    // is as it was: the sheet waits for its answer.
    void lockCoversAndUnlocksWhereTheUserWas() {
        ui.start();
        AutoLock *lock = AutoLock::instance();
        QVERIFY(lock);
        ui.navigator()->open(test::standInPage(QStringLiteral("AccountListScreen")));
        ui.navigator()->open(
            new Route(QStringLiteral("DeleteAccountSheet"), Route::ActionSheet, new DeleteAccountSheet));
        test::spin(std::chrono::milliseconds(300));
        const auto before = ui.navigator()->routes();

        lock->applicationStateChanged(Qt::ApplicationSuspended);
        advance(AutoLock::defaultTimeout + 1);
        lock->applicationStateChanged(Qt::ApplicationActive);
        QTRY_VERIFY(lock->locked());
        QTRY_VERIFY(lockView() && lockView()->isVisible());
        QTRY_VERIFY(lockView()->property("ready").toBool());
        // A sign-in sheet arriving meanwhile opens beneath the lock.
        auto *sheet =
            new Route(QStringLiteral("DeleteAccountSheet"), Route::BottomSheet, new DeleteAccountSheet);
        ui.navigator()->open(sheet);
        test::spin(std::chrono::milliseconds(300));

        QTest::keyClick(ui.window(), Qt::Key_Escape);
        test::spin(std::chrono::milliseconds(100));
        QVERIFY(lock->locked());
        QCOMPARE(ui.navigator()->depth(), int(before.size()) + 1);

        // A wrong PIN, a Backspace, then the right one, all from the keyboard.
        UiHarness::typeKeys(ui.window(), QStringLiteral("12"));
        QTest::keyClick(ui.window(), Qt::Key_Backspace);
        QTest::keyClick(ui.window(), Qt::Key_Backspace);
        UiHarness::typeKeys(ui.window(), kPin);
        QTRY_VERIFY(!lock->locked());
        QVERIFY(!lock_state::locked());
        QVERIFY(exits.isEmpty());
        auto after = ui.navigator()->routes();
        QCOMPARE(after.size(), before.size() + 1);
        QVERIFY(std::equal(before.begin(), before.end(), after.begin()));
        QCOMPARE(after.back(), sheet);
        // The sheet, now on top, closes on Escape as before.
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_COMPARE(ui.navigator()->depth(), int(before.size()));
    }

    // Cancel on the lock ends the app as on the start-up lock: what lies beneath stays hidden.
    void cancelOnTheLockExits() {
        ui.start();
        AutoLock *lock = AutoLock::instance();
        ui.navigator()->open(test::standInPage(QStringLiteral("AccountListScreen")));
        test::runTask(lock->lock());
        QVERIFY(lock->locked());
        QTRY_VERIFY(lockView() && lockView()->property("ready").toBool());
        QCOMPARE(test::findItem(lockView(), QStringLiteral("keyCancel"))->property("label").toString(),
                 QStringLiteral("Exit"));
        QVERIFY(UiHarness::tap(lockView(), QStringLiteral("keyCancel")));
        QTRY_COMPARE(exits, QList<int>{0});
        QVERIFY(lock->locked());
    }

    // The start-up lock already asks for the PIN: no second lock over it.
    void noLockOverTheStartLock() {
        ui.start();
        AutoLock *lock = AutoLock::instance();
        ui.navigator()->open(PasswordScreen::newRoute(false)->guarding(Route::Guard::StartUpPin));
        test::runTask(lock->lock());
        QVERIFY(!lock->locked());
    }

    // The settings entry shows the choice while a PIN is set; the sheet changes and stores it.
    void settingsEntry() {
        std::optional<QCoro::Task<QVariant>> result;
        QQuickItem *page = ui.openAbove(QStringLiteral("AccountListScreen"), SettingsScreen::newRoute(),
                                        QStringLiteral("settingsScreen"), result);
        QVERIFY(page);
        QQuickItem *entry = test::findItem(page, QStringLiteral("settingsAutoLockEntry"));
        QVERIFY(entry);
        QTRY_VERIFY(entry->isVisible());
        QCOMPARE(entry->property("value").toString(), QStringLiteral("2 minutes"));
        QVERIFY(UiHarness::tap(entry));
        QQuickItem *choice = nullptr;
        QTRY_VERIFY((choice = test::findItem(ui.window()->contentItem(),
                                             QStringLiteral("autoLockChoice300"))) != nullptr);
        test::spin(std::chrono::milliseconds(300));
        QVERIFY(UiHarness::tap(choice));
        QTRY_COMPARE(entry->property("value").toString(), QStringLiteral("5 minutes"));
        QTRY_COMPARE(ui.navigator()->depth(), 2);
        QCOMPARE(test::runTask(SecureKeyValueStorage::instance().read(QStringLiteral("autoLockTimeout"))),
                 QStringLiteral("300"));
        result.reset();

        // Without a PIN there is nothing to lock and no entry.
        ui.stop();
        storePin(std::nullopt);
        page = ui.openAbove(QStringLiteral("AccountListScreen"), SettingsScreen::newRoute(),
                            QStringLiteral("settingsScreen"), result);
        QVERIFY(page);
        test::spin(std::chrono::milliseconds(200));
        QVERIFY(!test::findItem(page, QStringLiteral("settingsAutoLockEntry"))->isVisible());
        result.reset();
    }
};

QTEST_MAIN(TestAutoLock)
#include "tst_auto_lock.moc"
