// The enter-code screen's logic through its object, against the stand-in service over TLS: the
// length check, what is sent, the answer dialog for success and refusal, and failures that show
// nothing.

#include "task_runner.h"
#include "temp_dirs.h"

#include "navigation/navigator.h"
#include "tools/standin/standin.h"
#include "ui/accounts/enter_code_screen.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/app_config.h"
#include "utils/support/tr.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qv;

class TestEnterCodeScreen : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    std::unique_ptr<standin::StandIn> standIn;
    std::unique_ptr<Navigator> navigator;

    // The screen on the stack above a root page, as the list opens it.
    EnterCodeScreen *openScreen(std::optional<QString> token) {
        auto *screen = new EnterCodeScreen(std::move(token));
        navigator->open(new Route(QStringLiteral("EnterCodeScreen"), Route::Page, screen));
        return screen;
    }

    standin::Json enrollmentBody(const std::string &region, size_t index = 0) {
        const auto calls = standIn->region(region).calls("enrollment");
        return index < calls.size() ? standin::Json::parse(calls[index].body) : standin::Json();
    }

    static void writeStored(const QString &key, std::optional<QString> value) {
        test::runTask(SecureKeyValueStorage::instance().write(key, std::move(value)));
    }

    CodeConfirmDialog *dialogOnTop() const {
        Route *top = navigator->top();
        return top ? qobject_cast<CodeConfirmDialog *>(top->screen()) : nullptr;
    }

private Q_SLOTS:
    void init() {
        standIn = std::make_unique<standin::StandIn>();
        standIn->exportEnvironment();
        QVERIFY(config::installExtraCa());
        navigator = std::make_unique<Navigator>();
        Navigator::setInstance(navigator.get());
        navigator->open(new Route(QStringLiteral("AccountListScreen"), Route::Page));
    }
    void cleanup() {
        Navigator::setInstance(nullptr);
        navigator.reset();
        test::spin();
        standIn.reset();
    }

    void lengthCheck_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("sent");
        QTest::newRow("five characters") << "12345" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("six characters") << "123456" << true;
        // Letters from another keyboard pass as they are.
        QTest::newRow("letters") << "AbC-12" << true;
    }
    void lengthCheck() {
        QFETCH(QString, code);
        QFETCH(bool, sent);
        EnterCodeScreen *screen = openScreen(QStringLiteral("token-1"));
        QSignalSpy finished(screen, &EnterCodeScreen::sendFinished);
        QCOMPARE(screen->submit(code), sent);
        QCOMPARE(screen->lengthError(), !sent);
        if (sent) {
            QVERIFY(finished.wait(15000));
            QCOMPARE(enrollmentBody("ru")["code"], code.toStdString());
        } else {
            test::spin(std::chrono::milliseconds(100));
            QCOMPARE(standIn->ru().calls("enrollment").size(), size_t(0));
        }
        // The error stays until the next check, which clears it for a good code.
        if (!sent) {
            QVERIFY(screen->submit(QStringLiteral("654321")));
            QVERIFY(!screen->lengthError());
            QVERIFY(finished.wait(15000));
        }
    }

    // Refused by ru, accepted by kz: kz's message with the progress indicator, and the dialog
    // closes only by its button.
    void successAfterARefusal() {
        const standin::Enrollment offer = standIn->kz().service().addEnrollment();
        EnterCodeScreen *screen = openScreen(QStringLiteral("token-1"));
        QSignalSpy finished(screen, &EnterCodeScreen::sendFinished);
        QVERIFY(screen->submit(QString::fromStdString(offer.code)));
        QCOMPARE(screen->sending(), 1);
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished[0][0].toBool(), true);
        QCOMPARE(screen->sending(), 0);
        QCOMPARE(standIn->ru().calls("enrollment").size(), size_t(1));
        QCOMPARE(standIn->kz().calls("enrollment").size(), size_t(1));
        QCOMPARE(standIn->dev().calls("enrollment").size(), size_t(0));
        QCOMPARE(enrollmentBody("kz")["clientToken"], "token-1");

        CodeConfirmDialog *dialog = dialogOnTop();
        QVERIFY(dialog);
        QVERIFY(dialog->success());
        QCOMPARE(dialog->message(), QStringLiteral("Код принят, подтвердите подключение"));
        QCOMPARE(navigator->top()->kind(), Route::Dialog);
        QVERIFY(!navigator->top()->dismissible());
        dialog->close();
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(navigator->top()->screen(), screen);
    }

    // Every region refuses: the last region's message with "Ok"; a tap outside may close it.
    void refusedEverywhere() {
        EnterCodeScreen *screen = openScreen(std::nullopt);
        QSignalSpy finished(screen, &EnterCodeScreen::sendFinished);
        QVERIFY(screen->submit(QStringLiteral("000000")));
        QVERIFY(finished.wait(15000));
        for (const char *region : {"ru", "kz", "dev"})
            QCOMPARE(standIn->region(region).calls("enrollment").size(), size_t(1));
        // No push token stored: sent as null.
        QVERIFY(enrollmentBody("dev")["clientToken"].is_null());
        CodeConfirmDialog *dialog = dialogOnTop();
        QVERIFY(dialog);
        QVERIFY(!dialog->success());
        QCOMPARE(dialog->message(), QStringLiteral("Код не найден или уже использован"));
        QVERIFY(navigator->top()->dismissible());
    }

    // An accepted code whose "Enroll" push never comes (the service sent it to a token no relay
    // connection listens on): the spinner gives way to a message after the bound, and the code
    // sent again carries the token stored meanwhile.
    void unconfirmedCodeEndsWithAMessage() {
        const standin::Enrollment offer = standIn->ru().service().addEnrollment();
        EnterCodeScreen *screen = openScreen(QStringLiteral("token-old"));
        screen->confirmationTimeout = std::chrono::milliseconds(400);
        QVERIFY(screen->submit(QString::fromStdString(offer.code)));
        QTRY_VERIFY(dialogOnTop() && dialogOnTop()->success());
        QCOMPARE(enrollmentBody("ru")["clientToken"], "token-old");

        QTRY_VERIFY_WITH_TIMEOUT(dialogOnTop() && !dialogOnTop()->success(), 3000);
        QCOMPARE(dialogOnTop()->message(), qv::tr("main.account.enroll_not_confirmed"));
        QVERIFY(navigator->top()->dismissible());
        QCOMPARE(navigator->depth(), 3);
        dialogOnTop()->close();
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(navigator->top()->screen(), screen);

        writeStored(QStringLiteral("androidPushClientToken"), QStringLiteral("token-new"));
        QVERIFY(screen->submit(QString::fromStdString(offer.code)));
        QTRY_COMPARE(standIn->ru().calls("enrollment").size(), size_t(2));
        QCOMPARE(enrollmentBody("ru", 1)["clientToken"], "token-new");
        QTRY_VERIFY(dialogOnTop() && dialogOnTop()->success());
        writeStored(QStringLiteral("androidPushClientToken"), std::nullopt);
    }

    // No network: nothing is shown, and the user may press again.
    void failureShowsNothing() {
        standIn->ru().setFault("enrollment", standin::Fault{.drop = true});
        EnterCodeScreen *screen = openScreen(QStringLiteral("token-1"));
        QSignalSpy finished(screen, &EnterCodeScreen::sendFinished);
        QVERIFY(screen->submit(QStringLiteral("123456")));
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished[0][0].toBool(), false);
        QCOMPARE(navigator->depth(), 2);
        QVERIFY(!dialogOnTop());
        // The walk ended at the failure: later regions were not asked.
        QCOMPARE(standIn->kz().calls("enrollment").size(), size_t(0));

        standIn->ru().clearFaults();
        QVERIFY(screen->submit(QStringLiteral("123456")));
        QVERIFY(finished.wait(15000));
        QVERIFY(dialogOnTop());
    }

    // A second press while the first send is under way sends again.
    void pressingAgainSendsAgain() {
        standIn->ru().setFault("enrollment", standin::Fault{.delay = std::chrono::milliseconds(300)});
        EnterCodeScreen *screen = openScreen(QStringLiteral("token-1"));
        QSignalSpy finished(screen, &EnterCodeScreen::sendFinished);
        QVERIFY(screen->submit(QStringLiteral("111111")));
        QVERIFY(screen->submit(QStringLiteral("222222")));
        QCOMPARE(screen->sending(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 15000);
        QCOMPARE(standIn->ru().calls("enrollment").size(), size_t(2));
    }

    // The screen closed while its send is on the way: the late answer opens nothing.
    void closedWhileSending() {
        standIn->ru().setFault("enrollment", standin::Fault{.delay = std::chrono::milliseconds(300)});
        QPointer<EnterCodeScreen> screen = openScreen(QStringLiteral("token-1"));
        QVERIFY(screen->submit(QStringLiteral("123456")));
        navigator->pop();
        QTRY_VERIFY(!screen);
        QTRY_COMPARE_WITH_TIMEOUT(standIn->ru().calls("enrollment").size(), size_t(1), 15000);
        test::spin(std::chrono::milliseconds(600));
        QCOMPARE(navigator->depth(), 1);
    }
};

QTEST_MAIN(TestEnterCodeScreen)
#include "tst_enter_code_screen.moc"
