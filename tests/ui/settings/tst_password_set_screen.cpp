#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "ui/bloc/account_bloc.h"
#include "ui/settings/password/password_set_screen.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QtTest>

using namespace qv;
using test::UiHarness;

namespace {

// Runs the asynchronous read to its end and returns an empty optional when no PIN is stored.
std::optional<QString> storedPin() {
    return test::runTask(SecureKeyValueStorage::instance().read(QStringLiteral("userPassword")));
}

// A missing item gives a marker such as "<no pinFieldError>" instead of an empty string, so a
// check that expects no message fails when the item itself is absent.
QString textOf(QQuickItem *page, const QString &name) {
    QQuickItem *item = test::findItem(page, name);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

} // namespace

// The PIN setup screen driven through its own keypad and fields, as the settings screen opens
// it with its controller.
class TestPasswordSetScreen : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;
    // Owned here while the route gets only the raw pointer, so it has to outlive the screen.
    std::unique_ptr<AccountBloc> bloc;
    // Filled by open(). Awaiting it moves the task out, so a case can do that only once.
    std::optional<QCoro::Task<QVariant>> result;

    // Call once per case: a second call would destroy the controller that the first screen was
    // given. Callers check the returned page for null before using it.
    QQuickItem *open() {
        bloc = std::make_unique<AccountBloc>();
        return ui.openAbove(QStringLiteral("BelowScreen"), PasswordSetScreen::newRoute(bloc.get()),
                            QStringLiteral("passwordSetScreen"), result);
    }
    // The page must not be null here, as it is dereferenced at once; the cast gives null if the
    // property holds another type.
    static PasswordSetScreen *screenOf(QQuickItem *page) {
        return qobject_cast<PasswordSetScreen *>(page->property("screen").value<QObject *>());
    }

private Q_SLOTS:
    void initTestCase() { test::runTask(CustomerParams::init()); }
    void init() {
        // The expected messages are compared as English text, so the language is fixed before each
        // case.
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        // Without this, a PIN stored by a valid row of next() would make the later checks for an
        // empty store fail.
        test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), std::nullopt));
    }
    void cleanup() {
        // Runs after failed cases too, so a result nobody awaited is dropped here. The controller
        // goes last because the screen holds a plain pointer to it.
        result.reset();
        ui.stop();
        bloc.reset();
    }

    // Next validates both fields; a valid pair is stored through the controller and closes the
    // screen with true.
    void next_data() {
        // An empty error column means that field shows no message; a row with both empty is a
        // valid pair.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("firstError");
        QTest::addColumn<QString>("secondError");
        QTest::newRow("three digits twice") << "246"
                                            << "246"
                                            << "The PIN must have at least 4 digits"
                                            << "";
        QTest::newRow("two different entries") << "2468"
                                               << "1357"
                                               << ""
                                               << "The PINs do not match";
        // Two empty entries are equal, so only the length message is expected.
        QTest::newRow("nothing typed") << ""
                                       << ""
                                       << "The PIN must have at least 4 digits"
                                       << "";
        // Both rules are broken and both are reported: the length check does not hide the
        // mismatch.
        QTest::newRow("short and different") << "24"
                                             << ""
                                             << "The PIN must have at least 4 digits"
                                             << "The PINs do not match";
        QTest::newRow("four digits twice") << "2468"
                                           << "2468"
                                           << ""
                                           << "";
        QTest::newRow("sixteen digits twice") << "1234567890123456"
                                              << "1234567890123456"
                                              << ""
                                              << "";
    }
    void next() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, firstError);
        QFETCH(QString, secondError);
        QQuickItem *page = open();
        QVERIFY(page);
        // The first field has the focus from the start, so its digits need no tap before them.
        QCOMPARE(screenOf(page)->focus(), int(PasswordSetScreen::PinField));
        QVERIFY(UiHarness::typeDigits(page, first));
        QVERIFY(UiHarness::tap(page, QStringLiteral("repeatField")));
        QCOMPARE(screenOf(page)->focus(), int(PasswordSetScreen::RepeatField));
        QVERIFY(UiHarness::typeDigits(page, second));
        // The counter shows digits typed out of 16, so "246" gives "3/16".
        QCOMPARE(textOf(page, QStringLiteral("pinFieldCounter")), QStringLiteral("%1/16").arg(first.size()));
        QCOMPARE(textOf(page, QStringLiteral("repeatFieldCounter")),
                 QStringLiteral("%1/16").arg(second.size()));
        // Nothing is validated while typing.
        QCOMPARE(textOf(page, QStringLiteral("pinFieldError")), QString());
        QCOMPARE(textOf(page, QStringLiteral("repeatFieldError")), QString());

        QVERIFY(UiHarness::tap(page, QStringLiteral("keyNext")));
        const bool valid = firstError.isEmpty() && secondError.isEmpty();
        if (!valid) {
            QCOMPARE(textOf(page, QStringLiteral("pinFieldError")), firstError);
            QCOMPARE(textOf(page, QStringLiteral("repeatFieldError")), secondError);
            // Lets the event loop run, so that a wrongly started write would have time to reach
            // the store before the check.
            test::spin(std::chrono::milliseconds(100));
            QVERIFY(!storedPin());
            QCOMPARE(ui.navigator()->depth(), 2);
            // The result is still pending here, and waiting for it would not end while the screen
            // is open.
            return;
        }
        QCOMPARE(test::runTask(std::move(*result)), QVariant(true));
        QCOMPARE(ui.navigator()->depth(), 1);
        // Polled, so the check does not depend on the write being finished when the screen closes.
        // An empty optional compares unequal to the PIN.
        QTRY_VERIFY(storedPin() == first);
    }

    // Messages stay as the last Next left them until Next is pressed again.
    void messagesChangeOnlyOnNext() {
        QQuickItem *page = open();
        QVERIFY(page);
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("135")));
        QVERIFY(UiHarness::tap(page, QStringLiteral("keyNext")));
        QCOMPARE(textOf(page, QStringLiteral("pinFieldError")),
                 QStringLiteral("The PIN must have at least 4 digits"));
        // The entry is now "1357", long enough, yet the old message has to stay.
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("7")));
        QCOMPARE(textOf(page, QStringLiteral("pinFieldError")),
                 QStringLiteral("The PIN must have at least 4 digits"));
        // The length rule now passes, but "1357" against the untouched second field is a mismatch,
        // so the message moves to that field.
        QVERIFY(UiHarness::tap(page, QStringLiteral("keyNext")));
        QCOMPARE(textOf(page, QStringLiteral("pinFieldError")), QString());
        QCOMPARE(textOf(page, QStringLiteral("repeatFieldError")), QStringLiteral("The PINs do not match"));
    }

    // A full field ignores further digits; backspace works on the focused field only, and does
    // nothing on an empty one; digits without a focused field go nowhere.
    void fieldEditing() {
        QQuickItem *page = open();
        QVERIFY(page);
        PasswordSetScreen *screen = screenOf(page);
        QCOMPARE(textOf(page, QStringLiteral("pinFieldHint")), QStringLiteral("PIN"));
        QVERIFY(test::findItem(page, QStringLiteral("pinFieldHint"))->isVisible());
        // Seventeen digits are tapped and the last is dropped.
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("12345678901234567")));
        QCOMPARE(screen->pinLength(), 16);
        QCOMPARE(textOf(page, QStringLiteral("pinFieldCounter")), QStringLiteral("16/16"));
        QCOMPARE(test::findItem(page, QStringLiteral("pinFieldText"))->property("count").toInt(), 16);
        QVERIFY(!test::findItem(page, QStringLiteral("pinFieldHint"))->isVisible());

        // The cursor shows in the focused field only.
        QVERIFY(test::findItem(page, QStringLiteral("pinFieldCursor"))->isVisible());
        QVERIFY(!test::findItem(page, QStringLiteral("repeatFieldCursor"))->isVisible());
        QVERIFY(UiHarness::tap(page, QStringLiteral("repeatField")));
        QVERIFY(test::findItem(page, QStringLiteral("repeatFieldCursor"))->isVisible());
        QVERIFY(!test::findItem(page, QStringLiteral("pinFieldCursor"))->isVisible());
        // The focused field is empty while the other holds 16 digits; neither length may change.
        QVERIFY(UiHarness::tap(page, QStringLiteral("keyBackspace")));
        QCOMPARE(screen->repeatLength(), 0);
        QCOMPARE(screen->pinLength(), 16);
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("98")));
        QVERIFY(UiHarness::tap(page, QStringLiteral("keyBackspace")));
        QCOMPARE(screen->repeatLength(), 1);
        QVERIFY(UiHarness::tap(page, QStringLiteral("pinField")));
        QVERIFY(UiHarness::tap(page, QStringLiteral("keyBackspace")));
        QCOMPARE(screen->pinLength(), 15);
        QCOMPARE(screen->repeatLength(), 1);

        // Set directly on the screen, since the taps used here only move the focus from one field
        // to the other.
        screen->focusField(PasswordSetScreen::NoField);
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("55")));
        QVERIFY(UiHarness::tap(page, QStringLiteral("keyBackspace")));
        QCOMPARE(screen->pinLength(), 15);
        QCOMPARE(screen->repeatLength(), 1);
    }

    // The title bar's back arrow closes the screen without a result and stores nothing.
    void backDiscards() {
        QQuickItem *page = open();
        QVERIFY(page);
        QVERIFY(UiHarness::typeDigits(page, QStringLiteral("2468")));
        QVERIFY(UiHarness::tap(page, QStringLiteral("toolAppBarBack")));
        // An invalid QVariant tells this way out from a completed setup, which gives true.
        QVERIFY(!test::runTask(std::move(*result)).isValid());
        test::spin(std::chrono::milliseconds(100));
        QVERIFY(!storedPin());
    }
};

QTEST_MAIN(TestPasswordSetScreen)
#include "tst_password_set_screen.moc"
