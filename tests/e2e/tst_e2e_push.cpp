// A sign-in request from the service to the user's answer in the desktop notification, as the
// app lives it: the accounts list is opened by name and started as at launch, so its own push
// service fetches a relay token, hands it to the service with the first poll and listens on the
// relay. The service queues a request, the relay pushes it, the notification service receives
// Notify, and its "accept" action makes the app send an approval that the service verifies.

#include "push_fixture.h"

#include "navigation/first_frame.h"
#include "ui/accounts/accounts_list_screen.h"

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TestE2ePush : public QObject {
    Q_OBJECT
    PushFixture f;

    // The list screen on top, opened as the app opens it at launch.
    AccountListScreen *openList() {
        Route *route = AccountListScreen::newRoute();
        f.navigator->replaceAll(route);
        return qobject_cast<AccountListScreen *>(route->screen());
    }

    PushService *serviceOf(AccountListScreen *screen) {
        return screen ? dynamic_cast<PushService *>(screen->pushService) : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(f.startBus(), qPrintable(f.bus.error())); }
    void init() { f.startAll(); }
    void cleanup() { f.stopAll(); }

    // At launch the push service starts once the list's first frame is on the display (or, for a
    // window that shows none, after FirstFrame's limit); a request waiting at the service then
    // still reaches the user.
    void requestWaitingAtLaunchArrivesAfterTheFirstFrame_data() {
        QTest::addColumn<bool>("frameShown");
        QTest::newRow("first frame shown") << true;
        QTest::newRow("no frame (hidden window)") << false;
    }
    void requestWaitingAtLaunchArrivesAfterTheFirstFrame() {
        QFETCH(bool, frameShown);
        const standin::AccountInfo account = f.seed("ru");
        const std::string requestId =
            f.region("ru").service().queueSignIn(account.accountId, {.name = "Acme portal"});

        FirstFrame::expect();
        AccountListScreen *screen = openList();
        QVERIFY(screen);
        spin(200ms);
        QVERIFY(!serviceOf(screen));
        QVERIFY(f.relay->issuedTokens().isEmpty());
        if (frameShown)
            FirstFrame::shown();

        QTRY_VERIFY_WITH_TIMEOUT(serviceOf(screen), frameShown ? 1000 : FirstFrame::limitMs + 1000);
        QTRY_COMPARE_WITH_TIMEOUT(f.notifications->notifyCalls.size(), 1, 5000);
        QTRY_VERIFY(f.topSheet());
        QCOMPARE(serviceOf(screen)->shownRequestId, QString::fromStdString(requestId));
    }

    void requestApprovedFromTheNotification() {
        const standin::AccountInfo account = f.seed("ru");
        auto &service = f.region("ru").service();

        DebugLines lines;
        AccountListScreen *screen = openList();
        QVERIFY(screen);
        QTRY_VERIFY(serviceOf(screen));
        PushService *push = serviceOf(screen);
        QTRY_COMPARE_WITH_TIMEOUT(f.relay->issuedTokens().size(), 1, 5000);
        const QString token = f.relay->issuedTokens().at(0);
        QTRY_COMPARE_WITH_TIMEOUT(f.relay->connectionCount(token), 1, 5000);
        // The first poll tells the service the new token.
        QTRY_COMPARE_WITH_TIMEOUT(service.device(account.deviceId)->clientToken,
                                  std::optional<std::string>(token.toStdString()), 5000);
        // The first cycle has ended (it found no request and would close a sheet opened meanwhile).
        QTRY_COMPARE_WITH_TIMEOUT(lines.matching(QStringLiteral("DEAD: ")).size(), 1, 5000);
        QCOMPARE(screen->requestCardFace(), QString());

        const std::string requestId = service.queueSignIn(account.accountId, {.name = "Acme portal"});
        QTRY_COMPARE_WITH_TIMEOUT(f.notifications->notifyCalls.size(), 1, 5000);
        const QDBusMessage notify = f.notifications->notifyCalls.at(0);
        QCOMPARE(notify.arguments().at(3).toString(), QString());
        QCOMPARE(notify.arguments().at(4).toString(), QStringLiteral("Вход в личный кабинет"));
        QTRY_VERIFY(f.topSheet());
        QTRY_VERIFY(push->notificationId);
        QCOMPARE(push->shownRequestId, QString::fromStdString(requestId));
        QTRY_COMPARE(screen->requestCardFace(), QStringLiteral("request"));
        QCOMPARE(screen->pendingRequestName(), QStringLiteral("Acme portal"));

        // Dismissed without an answer: the card stays and reopens the sheet with a new
        // notification in place of the first.
        const quint32 first = quint32(*push->notificationId);
        QVERIFY(f.navigator->pop());
        QTRY_VERIFY(!push->isRequestShown());
        QCOMPARE(screen->requestCardFace(), QStringLiteral("request"));
        screen->openPendingRequest();
        QTRY_COMPARE(f.notifications->notifyCalls.size(), 2);
        QCOMPARE(f.notifications->closedIds, QList<quint32>{first});
        QTRY_VERIFY(f.topSheet() && push->notificationId && *push->notificationId != first);

        f.notifications->emitActionInvoked(quint32(*push->notificationId), QStringLiteral("accept"));
        QTRY_COMPARE_WITH_TIMEOUT(service.decisions().size(), size_t(1), 5000);
        const standin::Decision decision = service.decisions().at(0);
        QCOMPARE(decision.requestId, requestId);
        QCOMPARE(decision.accountId, account.accountId);
        QCOMPARE(decision.action, std::string("Approve"));
        QVERIFY(decision.signatureValid);
        QVERIFY2(decision.accepted, decision.reason.c_str());
        QTRY_COMPARE(f.navigator->depth(), 1);
        QTRY_COMPARE(screen->requestCardFace(), QString());

        // Leaving the list takes its push service with it: no bus connection, no relay
        // connection reopening for a screen that is gone.
        QPointer<PushService> gone(push);
        f.navigator->replaceAll(new Route(QStringLiteral("OtpScreen"), Route::Page));
        QTRY_VERIFY(!gone);
        QTRY_COMPARE(f.relay->connectionCount(token), 0);
        spin(300ms);
        QCOMPARE(f.relay->connectionCount(token), 0);
    }
};

QTEST_GUILESS_MAIN(TestE2ePush)
#include "tst_e2e_push.moc"
