#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/password/pin_attempts.h"
#include "ui/settings/password/pin_text.h"
#include "ui/settings/steady_clock.h"
#include "ui/theme/theme.h"
#include "ui/utils/customer_params.h"
#include "ui/widgets/password_dots_widget.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/clock.h"

#include <QtTest>

#include <memory>

using namespace qv;
using test::UiHarness;

namespace {

void storePin(const std::optional<QString> &pin) {
    test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), pin));
}

const QString kPin = QStringLiteral("2580");

PasswordScreen *screenOf(QQuickItem *page) {
    return page ? qobject_cast<PasswordScreen *>(page->property("screen").value<QObject *>()) : nullptr;
}

int filledDots(QQuickItem *page) {
    int filled = 0;
    for (int i = 0;; ++i) {
        QQuickItem *dot = test::findItem(page, QStringLiteral("pinDot%1").arg(i));
        if (!dot)
            return filled;
        filled += dot->property("filled").toBool() ? 1 : 0;
    }
}

int dotCount(QQuickItem *page) {
    int n = 0;
    while (test::findItem(page, QStringLiteral("pinDot%1").arg(n)))
        ++n;
    return n;
}

// Types `count` wrong PINs and waits until each has been cleared.
bool enterWrongPins(QQuickItem *page, int count) {
    for (int i = 0; i < count; ++i) {
        if (!UiHarness::typeDigits(page, QStringLiteral("1357")) ||
            !QTest::qWaitFor([page] { return filledDots(page) == 0; }, 2000))
            return false;
    }
    return true;
}

// The store as the next start of the app reads it: its own plugin over the same file.
struct RestartedStore {
    SecureStoragePlugin plugin;
    SecureKeyValueStorage storage;
    RestartedStore()
        : plugin(SecureKeyValueStorage::instance().directory() + QLatin1Char('/') +
                 QString::fromLatin1(SecureStoragePlugin::fileName))
        , storage(&plugin) {
        plugin.setSecret(storageSecret());
    }
};

QString keyText(QQuickItem *page, const char *key) {
    QQuickItem *item = test::findItem(page, QString::fromLatin1(key));
    auto *content = item ? item->property("contentItem").value<QQuickItem *>() : nullptr;
    return content ? content->property("text").toString() : QString();
}

} // namespace

// The PIN entry screen as the user meets it: at start-up (nothing beneath) and as the
// confirmation the settings screen asks for (a page beneath), driven by taps on its keypad.
class TestPasswordScreen : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;
    QList<int> exits;

    // A stand-in page with the PIN screen above it, as the settings screen opens it; the stored
    // PIN is kPin.
    QQuickItem *openConfirmation(std::optional<QCoro::Task<QVariant>> &result) {
        storePin(kPin);
        if (!ui.openAbove(QStringLiteral("BelowScreen"), PasswordScreen::newRoute(true),
                          QStringLiteral("passwordScreen"), result))
            return nullptr;
        return ui.readyPasswordScreen();
    }

private Q_SLOTS:
    void initTestCase() {
        test::runTask(CustomerParams::init());
        PasswordScreen::setExitHandler([this](int status) { exits << status; });
    }
    void init() {
        exits.clear();
        PasswordScreen::setLockDuration(std::chrono::milliseconds(600));
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        // Each case starts with no wrong PIN behind it.
        test::runTask(PinAttempts::instance().noteCorrect());
    }
    void cleanup() { ui.stop(); }

    // At start-up the stored PIN unlocks the app: the accounts list replaces the PIN screen. No
    // comparison happens before the last digit.
    void unlocksAtStart_data() {
        QTest::addColumn<QString>("pin");
        QTest::newRow("four digits") << "2580";
        QTest::newRow("six digits") << "105946";
        QTest::newRow("sixteen digits") << "1234567890123456";
    }
    void unlocksAtStart() {
        QFETCH(QString, pin);
        storePin(pin);
        ui.start(true);
        QCOMPARE(ui.navigator()->depth(), 1);
        QQuickItem *page = ui.settledPage(QStringLiteral("passwordScreen"));
        QVERIFY(page);
        QTRY_VERIFY(page->property("ready").toBool());
        QCOMPARE(dotCount(page), pin.size());
        QCOMPARE(keyText(page, "keyCancel"), QStringLiteral("Exit"));
        QCOMPARE(test::findItem(page, QStringLiteral("passwordTitle"))->property("text").toString(),
                 QStringLiteral("Enter your PIN"));

        QVERIFY(UiHarness::typeDigits(page, pin.chopped(1)));
        test::spin(std::chrono::milliseconds(50));
        QCOMPARE(filledDots(page), pin.size() - 1);
        QCOMPARE(screenOf(page)->wrongAttempts(), 0);
        QCOMPARE(ui.navigator()->top()->view(), QStringLiteral("PasswordScreen"));

        QVERIFY(UiHarness::typeDigits(page, pin.right(1)));
        QTRY_COMPARE(ui.navigator()->top()->view(), QStringLiteral("AccountListScreen"));
        QCOMPARE(ui.navigator()->depth(), 1);
        QVERIFY(exits.isEmpty());
    }

    // Digits bold, size 36, in the customer's font colour; the dots drawn in its icon colour;
    // without a customer, the fall-back colours.
    void look_data() {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("dots");
        QTest::newRow("built-in") << false << QColor(0x32, 0x45, 0x4D) << QColor(0x40, 0x82, 0xBC);
        QTest::newRow("customer") << true << QColor(0x3E, 0x27, 0x23) << QColor(0xE6, 0x51, 0x00);
    }
    void look() {
        QFETCH(bool, customer);
        QFETCH(QColor, text);
        QFETCH(QColor, dots);
        if (customer)
            test::runTask(CustomerParams::setTheme(QStringLiteral("acme"),
                                                   Json{{"fontColor", 0x3E2723}, {"iconColor", 0xE65100}}));
        else
            test::runTask(CustomerParams::setTheme(std::nullopt));
        std::optional<QCoro::Task<QVariant>> result;
        QQuickItem *page = openConfirmation(result);
        QVERIFY(page);
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("1")));
        QQuickItem *digit =
            test::findItem(page, QStringLiteral("key7"))->property("contentItem").value<QQuickItem *>();
        const QFont font = digit->property("font").value<QFont>();
        QCOMPARE(font.pixelSize(), 36);
        QCOMPARE(font.weight(), int(QFont::Bold));
        QCOMPARE(digit->property("color").value<QColor>(), text);
        QCOMPARE(test::findItem(page, QStringLiteral("passwordTitle"))->property("color").value<QColor>(),
                 text);

        test::spin(std::chrono::milliseconds(200));
        const QImage image = test::grab(ui.window()->contentItem());
        QQuickItem *filled = test::findItem(page, QStringLiteral("pinDot0"));
        QQuickItem *empty = test::findItem(page, QStringLiteral("pinDot1"));
        const QPoint centre =
            filled->mapToScene(QPointF(filled->width() / 2, filled->height() / 2)).toPoint();
        QCOMPARE(image.pixelColor(centre), dots);
        // An empty dot is a ring: its edge in the colour, its middle the page.
        const QPointF origin = empty->mapToScene(QPointF(empty->width() / 2, empty->height() / 2));
        QCOMPARE(image.pixelColor(origin.toPoint()), Theme::instance()->backgroundColor());
        bool ring = false;
        for (qreal dy = 5; dy <= 8 && !ring; dy += 0.5)
            ring = image.pixelColor((origin + QPointF(0, dy)).toPoint()) == dots;
        QVERIFY(ring);
        test::runTask(CustomerParams::setTheme(std::nullopt));
    }

    // A wrong PIN clears the dots once it has the stored PIN's length, not earlier.
    void wrongPinClearsAtFullLength() {
        std::optional<QCoro::Task<QVariant>> result;
        QQuickItem *page = openConfirmation(result);
        QVERIFY(page);
        QCOMPARE(keyText(page, "keyCancel"), QStringLiteral("Back"));
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("111")));
        QCOMPARE(filledDots(page), 3);
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("1")));
        QCOMPARE(screenOf(page)->wrongAttempts(), 1);
        QTRY_COMPARE(filledDots(page), 0);
        QVERIFY(screenOf(page)->keypadEnabled());
        QCOMPARE(ui.navigator()->depth(), 2);
        // Two wrong PINs do not lock either.
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("9999")));
        QTRY_COMPARE(filledDots(page), 0);
        QVERIFY(screenOf(page)->keypadEnabled());
        QVERIFY(test::findItem(page, QStringLiteral("key5"))->isEnabled());
    }

    // From the third wrong PIN on, digits and backspace are locked for a while; cancel still
    // works. After the lock ends, a fourth wrong PIN locks again.
    void thirdWrongPinLocksTheKeypad() {
        std::optional<QCoro::Task<QVariant>> result;
        QQuickItem *page = openConfirmation(result);
        QVERIFY(page);
        PasswordScreen *screen = screenOf(page);
        QVERIFY(enterWrongPins(page, 3));
        QCOMPARE(screen->wrongAttempts(), 3);
        QVERIFY(!screen->keypadEnabled());
        QTRY_VERIFY(!test::findItem(page, QStringLiteral("key2"))->isEnabled());
        // Taps on locked digits change nothing, not even the correct PIN gets through.
        UiHarness::typeDigits(page, kPin);
        test::spin(std::chrono::milliseconds(50));
        QCOMPARE(filledDots(page), 0);
        QCOMPARE(ui.navigator()->depth(), 2);

        QTRY_VERIFY_WITH_TIMEOUT(screen->keypadEnabled(), 3000);
        QTRY_VERIFY(test::findItem(page, QStringLiteral("key2"))->isEnabled());
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("12")));
        // Backspace is locked with the digits.
        QTRY_VERIFY(test::findItem(page, QStringLiteral("keyBackspace"))->isVisible());
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("34")));
        QCOMPARE(screen->wrongAttempts(), 4);
        QVERIFY(!screen->keypadEnabled());
        QTRY_COMPARE(filledDots(page), 0);

        // Cancel while locked: back to the page beneath, without a result.
        QVERIFY(UiHarness::tap(page, QStringLiteral("keyCancel")));
        QVERIFY(!test::runTask(std::move(*result)).isValid());
        QCOMPARE(ui.navigator()->depth(), 1);
        QVERIFY(exits.isEmpty());
    }

    // Wrong PINs count on from one PIN screen to the next and across a restart (read back from
    // the store file), and the keypad shows how long it stays locked. The correct PIN starts
    // the count again.
    void wrongPinsCountAcrossScreensAndRestarts() {
        PasswordScreen::setLockDuration(PasswordScreen::defaultLockDuration);
        std::optional<QCoro::Task<QVariant>> first;
        QQuickItem *page = openConfirmation(first);
        QVERIFY(page);
        QVERIFY(enterWrongPins(page, 2));
        QVERIFY(UiHarness::tap(page, QStringLiteral("keyCancel")));
        QVERIFY(!test::runTask(std::move(*first)).isValid());

        std::optional<QCoro::Task<QVariant>> second;
        page = openConfirmation(second);
        QVERIFY(page);
        PasswordScreen *screen = screenOf(page);
        QCOMPARE(screen->wrongAttempts(), 2);
        QVERIFY(screen->keypadEnabled());
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("1357")));
        QTRY_VERIFY(!screen->keypadEnabled());
        QCOMPARE(screen->wrongAttempts(), 3);
        QQuickItem *countdown = test::waitForItem(page, QStringLiteral("keypadCountdown"));
        QVERIFY(countdown);
        QVERIFY2(QRegularExpression(QStringLiteral("^Try again in 0:0[45]$"))
                     .match(countdown->property("text").toString())
                     .hasMatch(),
                 qPrintable(countdown->property("text").toString()));

        {
            RestartedStore restarted;
            PinAttempts next(restarted.storage);
            test::runTask(next.load());
            QCOMPARE(next.failures(), 3);
            QVERIFY(next.remaining() > std::chrono::milliseconds(3000));
            QVERIFY(next.remaining() <= std::chrono::milliseconds(5000));
        }

        // A new screen opens locked, with the time that is left.
        QVERIFY(UiHarness::tap(page, QStringLiteral("keyCancel")));
        QVERIFY(!test::runTask(std::move(*second)).isValid());
        std::optional<QCoro::Task<QVariant>> third;
        page = openConfirmation(third);
        QVERIFY(page);
        QVERIFY(!screenOf(page)->keypadEnabled());
        QVERIFY(test::waitForItem(page, QStringLiteral("keypadCountdown")));
        QTRY_VERIFY_WITH_TIMEOUT(screenOf(page)->keypadEnabled(), 7000);
        QTRY_VERIFY(!test::findItem(page, QStringLiteral("keypadCountdown"), true));
        QVERIFY(UiHarness::typeDigits(page, kPin));
        QVERIFY(test::runTask(std::move(*third)).toBool());
        QTRY_COMPARE(PinAttempts::instance().failures(), 0);
        QTRY_COMPARE(test::runTask(RestartedStore().storage.read(QStringLiteral("pinFailures"))),
                     std::optional<QString>());
    }

    // The waits grow: 5 s from the third wrong PIN in a row, then 30 s, 1 min, 5 min, 15 min and
    // 1 h for each after that.
    void waitsGrow() {
        PinAttempts::setFirstDelay(std::chrono::milliseconds(5000));
        const qint64 expected[] = {0, 0, 0, 5, 30, 60, 300, 900, 3600, 3600, 3600};
        for (int failures = 0; failures < int(std::size(expected)); ++failures)
            QCOMPARE(PinAttempts::delayAfter(failures), std::chrono::milliseconds(expected[failures] * 1000));
    }

    // A restart reads the lock back on the wall clock, but no longer than its own length from
    // then: a clock put back does not lock for ever; put forward, the lock is over.
    void lockAcrossARestart_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("clockMovedMs");
        QTest::addColumn<qint64>("leftMs");
        QTest::newRow("third, 2 s later") << 3 << qint64(2000) << qint64(3000);
        QTest::newRow("fourth, 10 s later") << 4 << qint64(10000) << qint64(20000);
        QTest::newRow("third, clock back an hour") << 3 << qint64(-3600'000) << qint64(5000);
        QTest::newRow("fifth, clock back a day") << 5 << qint64(-86400'000) << qint64(60000);
        QTest::newRow("fourth, clock forward an hour") << 4 << qint64(3600'000) << qint64(0);
        QTest::newRow("second: no lock") << 2 << qint64(0) << qint64(0);
    }
    void lockAcrossARestart() {
        QFETCH(int, failures);
        QFETCH(qint64, clockMovedMs);
        QFETCH(qint64, leftMs);
        PinAttempts::setFirstDelay(std::chrono::milliseconds(5000));
        qint64 wall = 1'800'000'000'000;
        qint64 steady = 1000;
        clock::setOverride([&wall] { return QDateTime::fromMSecsSinceEpoch(wall); });
        steady_clock::setOverride([&steady] { return steady; });
        const auto restore = qScopeGuard([] {
            clock::setOverride({});
            steady_clock::setOverride({});
        });
        {
            RestartedStore store;
            PinAttempts before(store.storage);
            for (int i = 0; i < failures; ++i) {
                // Each wrong PIN after the lock before it is over.
                wall += 7200'000;
                steady += 7200'000;
                test::runTask(before.noteWrong());
            }
            QCOMPARE(before.failures(), failures);
        }
        wall += clockMovedMs;
        steady = 50;
        for (int start = 0; start < 2; ++start) {
            RestartedStore store;
            PinAttempts after(store.storage);
            test::runTask(after.load());
            QCOMPARE(after.failures(), failures);
            QCOMPARE(after.remaining(), std::chrono::milliseconds(leftMs));
        }
        test::runTask(RestartedStore().storage.write(QStringLiteral("pinFailures"), std::nullopt));
    }

    // The lock lasts five seconds unless a test shortens it.
    void lockLastsFiveSeconds() {
        QCOMPARE(PasswordScreen::defaultLockDuration, std::chrono::milliseconds(5000));
        PasswordScreen::setLockDuration(PasswordScreen::defaultLockDuration);
        std::optional<QCoro::Task<QVariant>> result;
        QQuickItem *page = openConfirmation(result);
        QVERIFY(page);
        PasswordScreen *screen = screenOf(page);
        QVERIFY(enterWrongPins(page, 2));
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("135")));
        QElapsedTimer locked;
        locked.start();
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("7")));
        QVERIFY(!screen->keypadEnabled());
        test::spin(std::chrono::milliseconds(4500 - locked.elapsed()));
        QVERIFY(!screen->keypadEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(screen->keypadEnabled(), 3000);
        QVERIFY(locked.elapsed() >= 5000);
    }

    // The settings screen's confirmation: the correct PIN closes the screen with true, cancel
    // without a result.
    void confirmation_data() {
        QTest::addColumn<bool>("correct");
        QTest::newRow("correct PIN") << true;
        QTest::newRow("cancel") << false;
    }
    void confirmation() {
        QFETCH(bool, correct);
        std::optional<QCoro::Task<QVariant>> result;
        QQuickItem *page = openConfirmation(result);
        QVERIFY(page);
        if (correct)
            QVERIFY(UiHarness::typeDigits(page, kPin));
        else
            QVERIFY(UiHarness::tap(page, QStringLiteral("keyCancel")));
        const QVariant value = test::runTask(std::move(*result));
        if (correct)
            QCOMPARE(value, QVariant(true));
        else
            QVERIFY(!value.isValid());
        QCOMPARE(ui.navigator()->depth(), 1);
        QCOMPARE(ui.navigator()->top()->screen()->objectName(), QStringLiteral("BelowScreen"));
        QVERIFY(exits.isEmpty());
    }

    // At start-up, with nothing beneath, cancel ends the application with status 0.
    void cancelAtTheBottomExits() {
        storePin(kPin);
        ui.start(true);
        QQuickItem *page = ui.settledPage(QStringLiteral("passwordScreen"));
        QVERIFY(page);
        QTRY_VERIFY(page->property("ready").toBool());
        QVERIFY(UiHarness::tap(page, QStringLiteral("keyCancel")));
        QCOMPARE(exits, QList<int>{0});
        QCOMPARE(ui.navigator()->depth(), 1);
    }

    // The backspace key shows only with digits entered and removes the last one.
    void backspace() {
        std::optional<QCoro::Task<QVariant>> result;
        QQuickItem *page = openConfirmation(result);
        QVERIFY(page);
        QQuickItem *key = test::findItem(page, QStringLiteral("keyBackspace"));
        QVERIFY(key && !key->isVisible());
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("25")));
        QTRY_VERIFY(key->isVisible());
        QVERIFY(UiHarness::tap(key));
        QCOMPARE(filledDots(page), 1);
        QVERIFY(UiHarness::tap(key));
        QCOMPARE(filledDots(page), 0);
        QTRY_VERIFY(!key->isVisible());
        // The PIN typed after corrections still unlocks.
        QVERIFY(UiHarness::typeDigits(page, kPin));
        QCOMPARE(test::runTask(std::move(*result)), QVariant(true));
    }

    // Without a stored PIN the screen never gets past its progress indicator.
    void waitsWithoutStoredPin() {
        storePin(std::nullopt);
        ui.start();
        auto task = ui.navigator()->push(PasswordScreen::newRoute(false));
        QQuickItem *page = ui.settledPage(QStringLiteral("passwordScreen"));
        QVERIFY(page);
        test::spin(std::chrono::milliseconds(200));
        QVERIFY(test::findItem(page, QStringLiteral("passwordLoading"))->isVisible());
        QVERIFY(!test::findItem(page, QStringLiteral("passwordKeyboard"))->isVisible());
        QVERIFY(screenOf(page)->loading());
    }

    // Digits are overwritten in place (the allocation stays, so no copy is left behind), and
    // comparison needs equal length and equal digits.
    void pinTextHelpers() {
        QString text = pin::newBuffer();
        text.append(QStringLiteral("8642"));
        const QChar *data = text.constData();
        pin::wipe(text);
        QVERIFY(text.isEmpty());
        QCOMPARE(text.constData(), data);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(data[i].unicode(), ushort(0));

        QVERIFY(pin::constantTimeEquals(QStringLiteral("0123"), QStringLiteral("0123")));
        QVERIFY(!pin::constantTimeEquals(QStringLiteral("0123"), QStringLiteral("0124")));
        QVERIFY(!pin::constantTimeEquals(QStringLiteral("0123"), QStringLiteral("01234")));
        QVERIFY(pin::constantTimeEquals(QString(), QString()));
    }
};

QTEST_MAIN(TestPasswordScreen)
#include "tst_password_screen.moc"
