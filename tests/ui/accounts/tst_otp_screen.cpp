// The OTP screen's logic through its object: codes against oathtool at set moments, the
// countdown and ring that follow the second of the minute, grouping, copy and its confirmation,
// the refresh timer, unusable secrets and parameters, and deletion through the action sheet.

#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/database.h"
#include "navigation/navigator.h"
#include "ui/accounts/copied_code.h"
#include "ui/accounts/otp_screen.h"
#include "ui/accounts/widgets/delete_account_sheet.h"
#include "ui/bloc/account_bloc.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using namespace qv;

namespace {

// oathtool() below computes with this constant, so its codes fit only screens that hold this key
// or the same bytes in base64Secret.
const QString base32Secret = QStringLiteral("JBFHX9CSUMMI2IFV");
// The same key for a service account: Base64 of the bytes that base32Secret encodes.
const QString base64Secret = QStringLiteral("SGMqaS0m5e0+0y==");

// A null string leaves deviceId unset, while an empty one would set it to empty text. The key
// "otpauth" sets these accounts apart from service accounts, whose key here is "kz".
Account externalAccount(const QString &parameters) {
    Account a;
    a.accountId = QStringLiteral("RXhhbXBsZTphbGljZQ==");
    a.identity = QStringLiteral("alice");
    a.scope = QStringLiteral("Example");
    a.key = QStringLiteral("otpauth");
    if (!parameters.isNull())
        a.deviceId = parameters;
    return a;
}

// deviceId can be replaced so that a test can put text shaped like parameters into it and show
// that a service account does not read it as such.
Account serviceAccount(const QString &deviceId = QStringLiteral("device-1")) {
    Account a;
    a.accountId = QStringLiteral("acc-1");
    a.identity = QStringLiteral("anna@corp.example");
    a.scope = QStringLiteral("Corp");
    a.key = QStringLiteral("kz");
    a.deviceId = deviceId;
    return a;
}

// A moment on today's date in local time.
QDateTime at(int h, int m, int s, int ms) {
    // Zone offsets in whole minutes do not move the second of the minute, so the countdown values
    // in the tables hold in such zones. The code is compared with oathtool for the same instant.
    return QDateTime(QDate(2026, 12, 15), QTime(h, m, s, ms), Qt::LocalTime);
}

// The code oathtool computes for a Base32 secret at a moment.
QString oathtool(const QDateTime &moment, const QString &algorithm, int digits, int period) {
    // Milliseconds are dropped on the way to oathtool: 12:00:29.950 is asked as 12:00:29, which
    // lies in the same period.
    QProcess p;
    p.start(QStringLiteral("oathtool"),
            {QStringLiteral("--totp=") + algorithm, QStringLiteral("-b"), QStringLiteral("-d"),
             QString::number(digits), QStringLiteral("-s"), QString::number(period) + QLatin1Char('s'),
             QStringLiteral("-N"), QLatin1Char('@') + QString::number(moment.toSecsSinceEpoch()),
             base32Secret});
    // An oathtool that is not installed or does not finish gives an empty string, which then fails
    // the comparison with a real code.
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// The clock the screen reads; tests move it.
struct SetClock {
    // Not a valid time until a test sets it, so tests set it before they build the screen.
    QDateTime now;
    // The override holds a pointer to this object, so it must stay in place and not be copied.
    // Tests declare it before the screen, which is therefore destroyed first, while the set time
    // still applies.
    SetClock() {
        clock::setOverride([this] { return now; });
    }
    ~SetClock() { clock::setOverride({}); }
};

} // namespace

// Most tests build the screen directly, with a null bloc, and drive it by moving the clock and
// calling refreshOtp(). Those about opening, the timer and deletion put it on the navigator, which
// is made anew for each test.
class TestOtpScreen : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    std::unique_ptr<Navigator> navigator;

    // A navigator with a root page, as the app has the accounts list below.
    void freshNavigator() {
        navigator = std::make_unique<Navigator>();
        Navigator::setInstance(navigator.get());
        navigator->open(new Route(QStringLiteral("Root"), Route::Page));
    }

private Q_SLOTS:
    void init() { freshNavigator(); }
    void cleanup() {
        clock::setOverride({});
        // The global instance is cleared before the navigator goes, so that nothing reaches a
        // destroyed one through it. The spin afterwards lets deferred deletions run.
        Navigator::setInstance(nullptr);
        navigator.reset();
        test::spin();
    }

    void codesAndCountdown_data() {
        QTest::addColumn<bool>("external");
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("period");
        // Counted as the period minus the second of the minute modulo the period. At 12:00:44.010
        // with 30 seconds, 44 % 30 is 14, so 16 remain and 14010 ms have passed.
        QTest::addColumn<int>("remaining");
        QTest::addColumn<qint64>("elapsedMs");
        // The ring is almost full and one second is left, 50 ms before the code changes.
        QTest::newRow("service, end of period")
            << false << "" << at(12, 0, 29, 950) << "SHA1" << 6 << 30 << 1 << qint64(29950);
        // At the turn the countdown jumps from 1 to the full 30; it does not show 0.
        QTest::newRow("service, new period")
            << false << "" << at(12, 0, 30, 0) << "SHA1" << 6 << 30 << 30 << qint64(0);
        // A service account ignores what its deviceId holds.
        QTest::newRow("service, odd deviceId")
            << false << "sha256:8:60" << at(9, 41, 7, 300) << "SHA1" << 6 << 30 << 23 << qint64(7300);
        QTest::newRow("external sha1")
            << true << "SHA1:6:30" << at(12, 0, 44, 10) << "SHA1" << 6 << 30 << 16 << qint64(14010);
        // The algorithm is accepted in lower or mixed case, as this row and the next show, while
        // oathtool gets the name in capitals.
        QTest::newRow("external 8 digits sha256")
            << true << "sha256:8:30" << at(23, 59, 59, 999) << "SHA256" << 8 << 30 << 1 << qint64(29999);
        QTest::newRow("external sha512 60 s")
            << true << "Sha512:6:60" << at(7, 15, 0, 500) << "SHA512" << 6 << 60 << 60 << qint64(500);
        // 45 does not divide 60: the countdown follows the second of the minute, not the code.
        QTest::newRow("period 45") << true << "sha1:6:45" << at(12, 0, 50, 0) << "SHA1" << 6 << 45 << 40
                                   << qint64(5000);
        // A null string leaves deviceId unset, and the screen falls back to SHA1, 6 digits and 30
        // seconds.
        QTest::newRow("no parameters")
            << true << QString() << at(12, 0, 5, 0) << "SHA1" << 6 << 30 << 25 << qint64(5000);
    }
    void codesAndCountdown() {
        QFETCH(bool, external);
        QFETCH(QString, parameters);
        QFETCH(QDateTime, moment);
        QFETCH(QString, algorithm);
        QFETCH(int, digits);
        QFETCH(int, period);
        QFETCH(int, remaining);
        QFETCH(qint64, elapsedMs);
        SetClock clock;
        clock.now = moment;
        const Account account = external ? externalAccount(parameters) : serviceAccount(parameters);
        // The constructor already computes the code and the countdown, which is why the clock is
        // set before it and no refresh is called here. The secret is Base32 for external accounts
        // and Base64 for service accounts.
        OtpScreen screen(account, external ? base32Secret : base64Secret, nullptr);

        const QString expected = oathtool(moment, algorithm, digits, period);
        // Stops the test early when oathtool gave nothing, before an empty expected code is
        // compared.
        QCOMPARE(expected.size(), digits);
        QCOMPARE(screen.otp(), expected);
        // The rows have 6 or 8 digits only, so the blank stands in the middle: after three or
        // after four.
        QCOMPARE(screen.displayOtp(), digits == 6 ? expected.left(3) + ' ' + expected.mid(3)
                                                  : expected.left(4) + ' ' + expected.mid(4));
        QCOMPARE(screen.period(), qint64(period));
        QCOMPARE(screen.remainingSeconds(), remaining);
        QCOMPARE(screen.elapsedMs(), elapsedMs);
        // The ring fills up as the period passes: 29950 ms of 30 seconds give about 0.998.
        QCOMPARE(screen.ringFill(), qreal(elapsedMs) / (period * 1000.0));
        // The counter comes from whole seconds since the epoch, not from the second of the minute.
        // With a period of 45 the two do not turn together.
        QCOMPARE(screen.lastCounter(), moment.toSecsSinceEpoch() / period);
    }

    void codeIsComputedOncePerCounter() {
        SetClock clock;
        clock.now = at(12, 0, 29, 0);
        OtpScreen screen(serviceAccount(), base64Secret, nullptr);
        const QString first = screen.otp();
        QSignalSpy codes(&screen, &OtpScreen::codeChanged);
        QSignalSpy ticks(&screen, &OtpScreen::ticked);
        // Nine steps, from 100 to 900 ms, all in one period: each refresh ticks once, and none of
        // them reports a new code.
        for (int ms = 100; ms < 1000; ms += 100) {
            clock.now = at(12, 0, 29, ms);
            screen.refreshOtp();
        }
        QCOMPARE(codes.size(), 0);
        QCOMPARE(ticks.size(), 9);
        QCOMPARE(screen.otp(), first);
        QCOMPARE(screen.remainingSeconds(), 1);
        // The last step stands at 29.9 of 30 seconds, about 0.997: nearly full, yet below 1.
        QVERIFY(screen.ringFill() > 0.99 && screen.ringFill() < 1);

        clock.now = at(12, 0, 30, 0);
        screen.refreshOtp();
        QCOMPARE(codes.size(), 1);
        QCOMPARE(screen.otp(), oathtool(clock.now, QStringLiteral("SHA1"), 6, 30));
        QVERIFY(screen.otp() != first);
        QCOMPARE(screen.remainingSeconds(), 30);
        QCOMPARE(screen.ringFill(), 0.0);
    }

    void grouping_data() {
        QTest::addColumn<QString>("otp");
        QTest::addColumn<QString>("shown");
        QTest::newRow("6") << "123456"
                           << "123 456";
        QTest::newRow("8") << "12345678"
                           << "1234 5678";
        // Only lengths 6 and 8 are split; other lengths come back unchanged.
        QTest::newRow("7") << "1234567"
                           << "1234567";
        QTest::newRow("5") << "12345"
                           << "12345";
        QTest::newRow("empty") << ""
                               << "";
    }
    void grouping() {
        QFETCH(QString, otp);
        QFETCH(QString, shown);
        QCOMPARE(OtpScreen::groupDigits(otp), shown);
    }

    void sevenDigitsShowWithoutBlank() {
        SetClock clock;
        clock.now = at(10, 0, 0, 0);
        // Seven digits are a usable setting, so a code does appear; there is just no even split
        // for it.
        OtpScreen screen(externalAccount(QStringLiteral("sha1:7:30")), base32Secret, nullptr);
        QCOMPARE(screen.otp(), oathtool(clock.now, QStringLiteral("SHA1"), 7, 30));
        QCOMPARE(screen.displayOtp(), screen.otp());
    }

    // What the generator cannot use shows no digits; the countdown goes on and nothing fails.
    void unusableSecretOrParameters_data() {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QString>("secret");
        // The period that the countdown uses: 30 whenever the parameters cannot be used, whatever
        // they say.
        QTest::addColumn<int>("period");
        QTest::newRow("secret not base32") << "sha1:6:30"
                                           << "not base32!" << 30;
        QTest::newRow("unsupported algorithm") << "md5:6:30" << base32Secret << 30;
        QTest::newRow("two parts") << "sha1:6" << base32Secret << 30;
        QTest::newRow("digits not a number") << "sha1:six:30" << base32Secret << 30;
        QTest::newRow("period zero") << "sha1:6:0" << base32Secret << 30;
        QTest::newRow("period negative") << "sha1:6:-30" << base32Secret << 30;
        QTest::newRow("digits 19") << "sha1:19:30" << base32Secret << 30;
        // Here the parameters are good and only the secret is missing, so their own period of 60
        // stays in force.
        QTest::newRow("empty secret, period 60") << "sha1:6:60"
                                                 << "" << 60;
    }
    void unusableSecretOrParameters() {
        QFETCH(QString, parameters);
        QFETCH(QString, secret);
        QFETCH(int, period);
        SetClock clock;
        clock.now = at(12, 0, 12, 0);
        OtpScreen screen(externalAccount(parameters), secret, nullptr);
        QCOMPARE(screen.otp(), QString());
        QCOMPARE(screen.displayOtp(), QString());
        QCOMPARE(screen.period(), qint64(period));
        // At second 12 a period of 30 leaves 18 and one of 60 leaves 48. One second later both
        // must have gone down by one, even without a code.
        QCOMPARE(screen.remainingSeconds(), period - 12);
        clock.now = at(12, 0, 13, 0);
        screen.refreshOtp();
        QCOMPARE(screen.remainingSeconds(), period - 13);
        // Copying no digits puts nothing on the clipboard and confirms nothing.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        screen.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(!screen.copied());
    }

    void copyAndConfirmation() {
        SetClock clock;
        clock.now = at(12, 0, 1, 0);
        OtpScreen screen(serviceAccount(), base64Secret, nullptr);
        QVERIFY(!screen.copied());
        screen.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), screen.otp());
        // What is copied is the plain code, not the grouped one on display, so it can be pasted
        // into a field as it is.
        QVERIFY(!QGuiApplication::clipboard()->text().contains(' '));
        QCOMPARE(screen.copiedAt(), clock.now.toMSecsSinceEpoch());
        QVERIFY(screen.copied());
        // The bound is inclusive: after exactly 2000 ms the confirmation still shows, and one
        // millisecond later it is gone.
        clock.now = clock.now.addMSecs(2000);
        QVERIFY(screen.copied());
        // The refresh timer alone takes the confirmation away.
        QSignalSpy ticks(&screen, &OtpScreen::ticked);
        clock.now = clock.now.addMSecs(1);
        // The timer runs in real time while the set clock stands still, so this waits for a real
        // tick without calling refreshOtp().
        QVERIFY(ticks.wait(1000));
        QVERIFY(!screen.copied());
    }

    // In the last five seconds of a period the next period's code shows beneath the current one.
    void nextCodeInTheLastSeconds_data() {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<bool>("shown");
        QTest::newRow("25 s left") << "SHA1:6:30" << at(12, 0, 5, 0) << false;
        // The bound is measured in milliseconds: 5.001 seconds left is still too early, and
        // exactly 5 seconds left is the first moment that shows the code.
        QTest::newRow("just over 5 s left") << "SHA1:6:30" << at(12, 0, 24, 999) << false;
        QTest::newRow("5 s left") << "SHA1:6:30" << at(12, 0, 25, 0) << true;
        QTest::newRow("50 ms left") << "SHA1:6:30" << at(12, 0, 29, 950) << true;
        QTest::newRow("a new period") << "SHA1:6:30" << at(12, 0, 30, 0) << false;
        QTest::newRow("8 digits, 60 s") << "sha256:8:60" << at(12, 0, 57, 0) << true;
    }
    void nextCodeInTheLastSeconds() {
        QFETCH(QString, parameters);
        QFETCH(QDateTime, moment);
        QFETCH(bool, shown);
        SetClock clock;
        clock.now = moment;
        OtpScreen screen(externalAccount(parameters), base32Secret, nullptr);
        if (!shown) {
            QCOMPARE(screen.nextOtp(), QString());
            QCOMPARE(screen.nextDisplayOtp(), QString());
            return;
        }
        const QStringList p = parameters.split(QLatin1Char(':'));
        // The rows that reach this line have at most five seconds left, so five seconds later is
        // always in the next period: 12:00:25 becomes 12:00:30, and 12:00:57 becomes 12:01:02.
        const QString next = oathtool(moment.addSecs(5), p[0].toUpper(), p[1].toInt(), p[2].toInt());
        QCOMPARE(screen.nextOtp(), next);
        QCOMPARE(screen.nextDisplayOtp(), OtpScreen::groupDigits(next));
        // The two codes have to differ, otherwise the check after the turn could not tell the new
        // code from the old one.
        QVERIFY(screen.otp() != next);
        // The period turns: that code is now the current one, and nothing shows beneath it.
        QSignalSpy changed(&screen, &OtpScreen::nextCodeChanged);
        clock.now = moment.addSecs(5);
        screen.refreshOtp();
        QCOMPARE(screen.otp(), next);
        QCOMPARE(screen.nextOtp(), QString());
        // The spy was made after the screen, so it counts only the one change at the turn, when
        // the next code disappears.
        QCOMPARE(changed.size(), 1);
    }

    // A copied code leaves the clipboard when its time is up, unless the user has copied
    // something else meanwhile.
    void copiedCodeIsCleared_data() {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("still there") << false;
        QTest::newRow("replaced meanwhile") << true;
    }
    void copiedCodeIsCleared() {
        QFETCH(bool, replaced);
        SetClock clock;
        clock.now = at(12, 0, 1, 0);
        CopiedCode &copied = CopiedCode::instance();
        // A short lifetime keeps the test quick. It passes in real time, as the set clock stays at
        // 12:00:01 throughout. The object is shared by the whole process, so the default is put
        // back at the end.
        copied.setLifetime(std::chrono::milliseconds(300));
        OtpScreen screen(serviceAccount(), base64Secret, nullptr);
        QSignalSpy expired(&copied, &CopiedCode::expired);
        screen.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), screen.otp());
        QVERIFY(copied.isPending());
        if (replaced)
            QGuiApplication::clipboard()->setText(QStringLiteral("a note of the user"));
        // Half of the 300 ms have passed, and the code must not have been cleared yet.
        test::spin(std::chrono::milliseconds(150));
        QCOMPARE(expired.size(), 0);
        QVERIFY(expired.wait(2000));
        // The argument tells whether the clipboard was emptied: true while it still held the code,
        // false when the user's text had replaced it. The signal comes in both cases.
        QCOMPARE(expired[0][0].toBool(), !replaced);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 replaced ? QStringLiteral("a note of the user") : QString());
        copied.setLifetime(CopiedCode::defaultLifetime);
        QCOMPARE(CopiedCode::defaultLifetime, std::chrono::milliseconds(30'000));
    }

    void refreshTimerRunsWhileShown() {
        OtpScreen *screen = new OtpScreen(serviceAccount(), base64Secret, nullptr);
        auto *route = new Route(QStringLiteral("OtpScreen"), Route::Page, screen);
        navigator->open(route);
        QVERIFY(screen->isRefreshing());
        QSignalSpy ticks(screen, &OtpScreen::ticked);
        QTest::qWait(550);
        // Timers are not exact, so a range is allowed. Three to seven ticks in 550 ms fit an
        // interval of roughly 80 to 180 ms.
        QVERIFY2(ticks.size() >= 3 && ticks.size() <= 7, qPrintable(QString::number(ticks.size())));
        QPointer<OtpScreen> guard = screen;
        navigator->pop();
        // The screen may be deleted by the pop or a little later. Either is fine as long as its
        // timer no longer runs.
        QVERIFY(!guard || !guard->isRefreshing());
    }

    void deleteThroughTheActionSheet() {
        // An external account: its deletion only removes the row, no service is asked.
        const Account account = externalAccount(QStringLiteral("sha1:6:30"));
        test::runTask(DatabaseProvider::db().addAccount(account));
        AccountBloc bloc;
        QList<QList<Account>> published;
        // The listener writes to published by reference, so that list is declared first and
        // outlives the subscription.
        auto subscription =
            bloc.getAccount().listen([&](const QList<Account> &list) { published.append(list); });

        // Cancel closes only the sheet.
        auto *screen = new OtpScreen(account, base32Secret, &bloc);
        navigator->open(new Route(QStringLiteral("OtpScreen"), Route::Page, screen));
        screen->askDelete();
        // The root page, the OTP page and the sheet.
        QCOMPARE(navigator->depth(), 3);
        QCOMPARE(navigator->top()->view(), QStringLiteral("DeleteAccountSheet"));
        QCOMPARE(navigator->top()->kind(), Route::ActionSheet);
        qobject_cast<DeleteAccountSheet *>(navigator->top()->screen())->cancel();
        test::spin();
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(navigator->top()->view(), QStringLiteral("OtpScreen"));
        // Cancel must leave the row in place; the deletion further down needs it as well.
        QVERIFY(test::runTask(DatabaseProvider::db().getAccount(*account.accountId)).has_value());

        // Delete closes the sheet and the page; the row goes and the list is sent again.
        screen->askDelete();
        // Closes two routes at once, so the screen pointer must not be used after this.
        qobject_cast<DeleteAccountSheet *>(navigator->top()->screen())->remove();
        test::spin();
        QCOMPARE(navigator->depth(), 1);
        // The pages close before the row is surely gone, so both the database and the published
        // list are polled. The list ends up empty because this was the only account.
        QTRY_VERIFY(!test::runTask(DatabaseProvider::db().getAccount(*account.accountId)).has_value());
        QTRY_VERIFY(!published.isEmpty() && published.last().isEmpty());
    }

    void openReadsTheSecret_data() {
        QTest::addColumn<QString>("otpKey");
        QTest::addColumn<QString>("ownKey");
        QTest::addColumn<QString>("secret");
        // Both entries are stored here, and the one under the otpKey name has to win over the one
        // under the account's own id.
        QTest::newRow("service account: otpKey") << base64Secret << "signing-key" << base64Secret;
        QTest::newRow("external account: own id") << QString() << base32Secret << base32Secret;
        QTest::newRow("nothing stored") << QString() << QString() << QString();
    }
    void openReadsTheSecret() {
        QFETCH(QString, otpKey);
        QFETCH(QString, ownKey);
        QFETCH(QString, secret);
        const Account account = serviceAccount();
        auto &storage = SecureKeyValueStorage::instance();
        // A null string becomes no value at all, so a row does not find what the row before it
        // stored under the same names.
        const auto value = [](const QString &v) {
            return v.isNull() ? std::nullopt : std::optional<QString>(v);
        };
        // The entry's name is the prefix joined to the id, here "otpKeyacc-1".
        test::runTask(storage.write(QStringLiteral("otpKey") + *account.accountId, value(otpKey)));
        test::runTask(storage.write(*account.accountId, value(ownKey)));
        AccountBloc bloc;
        // open() reads the secret first and then opens the page, so the page is on the navigator
        // once the task is done.
        test::runTask(OtpScreen::open(account, &bloc));
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(navigator->top()->view(), QStringLiteral("OtpScreen"));
        auto *screen = qobject_cast<OtpScreen *>(navigator->top()->screen());
        QVERIFY(screen);
        QCOMPARE(screen->secret(), secret);
        QCOMPARE(screen->account(), account);
        QCOMPARE(screen->bloc(), &bloc);
        // Each row uses a service account, so base32Secret is read as Base64 here. Its characters
        // fit that alphabet and still give a code, while "signing-key" and an empty secret are
        // expected to give none.
        QCOMPARE(screen->otp().isEmpty(), secret.isEmpty() || secret == QLatin1String("signing-key"));
    }
};

// The clipboard checks need a GUI application object, which QTEST_MAIN creates before the tests
// run when QtGui is in use.
QTEST_MAIN(TestOtpScreen)
#include "tst_otp_screen.moc"
