/*
 * Drives PasswordKeyboard and PasswordDotsWidget by direct calls, with no window shown. For each
 * table row a fresh keypad is put into the row's state and pressed once; the return value of
 * press() and the calls recorded from its callback must agree. A separate test covers the dots
 * widget's change signal and its limits on the numbers it is given.
 */
#include "ui/widgets/password_board.h"
#include "ui/widgets/password_dots_widget.h"

#include <QtTest>

using namespace qv;

// Which presses the keypad lets through to its onClick, in both of its layouts.
class TestPasswordBoard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void press_data() {
        QTest::addColumn<QString>("action"); // empty: the PIN entry layout
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("showBackspace");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        // press() takes the kind as a plain int, which lets the last row pass 42 and expect a
        // refusal.
        const int number = int(BtnTypes::NUMBER), cancel = int(BtnTypes::CANCEL),
                  backspace = int(BtnTypes::BACKSPACE), next = int(BtnTypes::NEXT);
        QTest::newRow("digit") << "" << true << false << number << "7" << true;
        QTest::newRow("digit while locked") << "" << false << false << number << "7" << false;
        QTest::newRow("not a digit") << "" << true << false << number << "a" << false;
        QTest::newRow("two digits at once") << "" << true << false << number << "12" << false;
        QTest::newRow("no digit") << "" << true << false << number << "" << false;
        QTest::newRow("cancel") << "" << true << false << cancel << "" << true;
        // Locking stops digits and backspace but leaves cancel working.
        QTest::newRow("cancel while locked") << "" << false << false << cancel << "" << true;
        QTest::newRow("backspace shown") << "" << true << true << backspace << "" << true;
        QTest::newRow("backspace hidden") << "" << true << false << backspace << "" << false;
        QTest::newRow("backspace while locked") << "" << false << true << backspace << "" << false;
        QTest::newRow("next without an action key") << "" << true << false << next << "" << false;
        QTest::newRow("setup: next") << "settings.password.next_button" << true << true << next << "" << true;
        QTest::newRow("setup: no cancel key")
            << "settings.password.next_button" << true << true << cancel << "" << false;
        QTest::newRow("unknown kind") << "" << true << true << 42 << "" << false;
    }
    void press() {
        QFETCH(QString, action);
        QFETCH(bool, enabled);
        QFETCH(bool, showBackspace);
        QFETCH(int, type);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        // Declared before the keyboard because the callback holds a reference to it and must not
        // outlive it.
        QList<QPair<BtnTypes, QString>> clicks;
        PasswordKeyboard keyboard([&](BtnTypes t, const QString &v) { clicks.append({t, v}); });
        keyboard.setCancelLabel(QStringLiteral("access_page.back"));
        keyboard.setActionLabel(action);
        keyboard.setEnabled(enabled);
        keyboard.setShowBackspace(showBackspace);
        QCOMPARE(keyboard.press(type, value), accepted);
        // A refused press must not reach the callback at all. The size is also checked before
        // first() is used, which needs a non-empty list.
        QCOMPARE(clicks.size(), accepted ? 1 : 0);
        if (accepted) {
            QCOMPARE(int(clicks.first().first), type);
            // Only a digit carries its value to the callback; the other kinds arrive with an empty
            // string.
            QCOMPARE(clicks.first().second, type == int(BtnTypes::NUMBER) ? value : QString());
        }
    }

    void dotsStayWithinTheirCount() {
        PasswordDotsWidget dots;
        QSignalSpy changed(&dots, &PasswordDotsWidget::changed);
        dots.set(4, 2);
        // Setting the same numbers again must not emit, so the count stays at 1.
        dots.set(4, 2);
        QCOMPARE(changed.count(), 1);
        // Seven filled out of four is cut to four.
        dots.set(4, 7);
        QCOMPARE(dots.filled(), 4);
        // Negative numbers become zero for both.
        dots.set(-1, -1);
        QCOMPARE(dots.count(), 0);
        QCOMPARE(dots.filled(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPasswordBoard)
#include "tst_password_board.moc"
