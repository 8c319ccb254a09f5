// The approval sheet and its desktop notification, driven by pushed requests.
#include "push_fixture.h"

#include "ui/utils/parser.h"
#include "utils/support/lock_state.h"
#include "utils/support/tr.h"

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TestPushSheet : public QObject {
    Q_OBJECT
    PushFixture f;
    const QString &token = f.token;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(f.startBus(), qPrintable(f.bus.error())); }
    void init() {
        f.startAll();
        f.notifications->capabilities = RecordingNotifications::defaultCapabilities();
    }
    void cleanup() {
        lock_state::setLocked(false);
        lock_state::setShowPin({});
        f.stopAll();
    }

    // A second request closes the first notification and the first sheet.
    void twoRequestsInARow() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        const qint64 first = f.openSheet(s, account, QStringLiteral("r1"));
        f.openSheet(s, account, QStringLiteral("r2"));
        QCOMPARE(f.notifications->closedIds, QList<quint32>{quint32(first)});
        QCOMPARE(f.navigator->depth(), 2);
        // The same request again (push and poll) opens nothing more.
        f.relay->sendFrame(token, QByteArray::fromStdString(signInFrame("r2", account.accountId).dump()));
        spin(300ms);
        QCOMPARE(f.navigator->depth(), 2);
        QCOMPARE(f.notifications->notifyCalls.size(), 2);
    }

    void notificationActionAnswers_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("action");
        QTest::newRow("accept") << "accept"
                                << "Approve";
        QTest::newRow("deny") << "deny"
                              << "Reject";
        QTest::newRow("other key sends nothing") << "open"
                                                 << "";
    }
    void notificationActionAnswers() {
        QFETCH(QString, key);
        QFETCH(QString, action);
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        const qint64 id = f.openSheet(s, account, QStringLiteral("r-act"));
        // Another notification's id changes nothing.
        f.notifications->emitActionInvoked(quint32(id + 100), QStringLiteral("accept"));
        spin(200ms);
        QVERIFY(f.topSheet());
        f.notifications->emitActionInvoked(quint32(id), key);
        QTRY_COMPARE(f.navigator->depth(), 1);
        QTRY_VERIFY(!s.isRequestShown());
        QVERIFY(!s.notificationId);
        if (action.isEmpty()) {
            spin(300ms);
            QVERIFY(f.decisions().empty());
        } else {
            QTRY_COMPARE(f.decisions().size(), size_t(1));
            const auto d = f.decisions()[0];
            QCOMPARE(QString::fromStdString(d.action), action);
            QCOMPARE(d.requestId, std::string("r-act"));
            QVERIFY(d.signatureValid);
        }
        // With no sheet open, the action does nothing.
        f.notifications->emitActionInvoked(quint32(id), QStringLiteral("accept"));
        spin(300ms);
        QCOMPARE(f.decisions().size(), size_t(action.isEmpty() ? 0 : 1));
    }

    // While the app is locked, the notification's Allow brings the app forward to its PIN and the
    // approval goes out only after it, and only if the request is still live then; Deny needs no
    // PIN and goes out at once.
    void notificationActionWhileLocked_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("expiresUnderLock");
        QTest::addColumn<QString>("sentUnderLock");
        QTest::addColumn<QString>("sentAfterPin");
        QTest::newRow("allow waits for the PIN") << "accept" << false << ""
                                                 << "Approve";
        QTest::newRow("allow, expired before the PIN") << "accept" << true << ""
                                                       << "";
        QTest::newRow("deny goes at once") << "deny" << false << "Reject"
                                           << "";
    }
    void notificationActionWhileLocked() {
        QFETCH(QString, key);
        QFETCH(bool, expiresUnderLock);
        QFETCH(QString, sentUnderLock);
        QFETCH(QString, sentAfterPin);
        PushService &s = f.connected();
        const qint64 id = openExpiring(s, f.seed("ru"), "r-locked", expiresUnderLock ? 200ms : 10s);
        QVERIFY(f.topSheet() && id >= 0);
        int pinAsked = 0;
        lock_state::setShowPin([&pinAsked] { ++pinAsked; });
        lock_state::setLocked(true);
        f.notifications->emitActionInvoked(quint32(id), key);
        if (sentUnderLock.isEmpty()) {
            QTRY_COMPARE(pinAsked, 1);
            spin(100ms);
            QVERIFY(f.decisions().empty());
            QVERIFY(f.topSheet()); // waiting under the lock
        } else {
            QTRY_COMPARE(f.decisions().size(), size_t(1));
            QCOMPARE(QString::fromStdString(f.decisions()[0].action), sentUnderLock);
            QCOMPARE(pinAsked, 0);
            QTRY_COMPARE(f.navigator->depth(), 1);
        }
        if (expiresUnderLock)
            QTRY_COMPARE_WITH_TIMEOUT(f.navigator->depth(), 1, 3000);
        const int notifies = f.notifications->notifyCalls.size();
        lock_state::setLocked(false);
        if (!sentAfterPin.isEmpty()) {
            QTRY_COMPARE(f.decisions().size(), size_t(1));
            QCOMPARE(QString::fromStdString(f.decisions()[0].action), sentAfterPin);
            QCOMPARE(f.decisions()[0].requestId, std::string("r-locked"));
            QVERIFY(f.decisions()[0].signatureValid);
            QTRY_COMPARE(f.navigator->depth(), 1);
            QVERIFY(!s.isRequestShown());
        } else {
            spin(300ms);
            QCOMPARE(f.decisions().size(), size_t(sentUnderLock.isEmpty() ? 0 : 1));
        }
        // Only the approval that found its request over says so.
        QCOMPARE(f.notifications->notifyCalls.size(), notifies + (expiresUnderLock ? 1 : 0));
        if (expiresUnderLock)
            QCOMPARE(f.notifications->notifyCalls.last().arguments().at(3).toString(),
                     qv::tr("main.access_requests.over.title"));
    }

    // A request that ends takes its notification with it: when it expires (with its sheet open or
    // dismissed) and when it is answered elsewhere (the request cycle finds none pending and
    // clears the card, closing an open sheet). A late tap on that notification sends nothing and
    // tells the user that the request is over.
    void endedRequestClosesItsNotification_data() {
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<bool>("expires");
        QTest::newRow("expired, sheet open") << false << true;
        QTest::newRow("expired, sheet dismissed") << true << true;
        QTest::newRow("answered elsewhere, sheet open") << false << false;
        QTest::newRow("answered elsewhere, sheet dismissed") << true << false;
    }
    void endedRequestClosesItsNotification() {
        QFETCH(bool, dismissed);
        QFETCH(bool, expires);
        PushService &s = f.connected();
        const qint64 id = openExpiring(s, f.seed("ru"), "r-end", expires ? 200ms : 10s);
        QVERIFY(f.topSheet() && id >= 0);
        if (dismissed) {
            f.topSheet()->dismiss();
            QTRY_COMPARE(f.navigator->depth(), 1);
        }
        if (!expires) {
            // What the request cycle does when the service no longer lists the request.
            f.bloc->setAuthRequest(std::nullopt);
            if (s.isRequestShown())
                s.closeSheet();
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.notifications->closedIds, QList<quint32>{quint32(id)}, 3000);
        QCOMPARE(f.navigator->depth(), 1);
        QVERIFY(!s.notificationId);

        const int notifies = f.notifications->notifyCalls.size();
        f.notifications->emitActionInvoked(quint32(id), QStringLiteral("accept"));
        QTRY_COMPARE(f.notifications->notifyCalls.size(), notifies + 1);
        const QDBusMessage told = f.notifications->notifyCalls.last();
        QCOMPARE(told.arguments().at(3).toString(), qv::tr("main.access_requests.over.title"));
        QVERIFY(told.arguments().at(5).toStringList().isEmpty()); // nothing more to choose
        spin(200ms);
        QVERIFY(f.decisions().empty());
        // Actions of other applications' notifications are none of ours.
        f.notifications->emitActionInvoked(quint32(id + 100), QStringLiteral("accept"));
        spin(200ms);
        QCOMPARE(f.notifications->notifyCalls.size(), notifies + 1);
    }

    // A sheet dismissed without an answer leaves its request pending (the card stays) and its
    // notification answers it still.
    void dismissedSheetNotificationStillAnswers() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        const qint64 id = f.openSheet(s, account, QStringLiteral("r-dis"));
        f.topSheet()->dismiss();
        QTRY_COMPARE(f.navigator->depth(), 1);
        f.notifications->emitActionInvoked(quint32(id), QStringLiteral("accept"));
        QTRY_COMPARE(f.decisions().size(), size_t(1));
        QCOMPARE(f.decisions()[0].action, std::string("Approve"));
        QCOMPARE(f.decisions()[0].requestId, std::string("r-dis"));
    }

    void preDecidedIsAnsweredAtOnce_data() {
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("declined");
        QTest::addColumn<QString>("action");
        QTest::newRow("approved") << true << false << "Approve";
        QTest::newRow("declined") << false << true << "Reject";
        QTest::newRow("both: deny wins") << true << true << "Reject";
    }
    void preDecidedIsAnsweredAtOnce() {
        QFETCH(bool, approved);
        QFETCH(bool, declined);
        QFETCH(QString, action);
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        if (approved)
            store(QStringLiteral("approvedId"), QStringLiteral("r-pre"));
        if (declined)
            store(QStringLiteral("declinedId"), QStringLiteral("r-pre"));
        f.openSheet(s, account, QStringLiteral("r-pre"));
        QVERIFY(f.topSheet()->preDecided());
        QCOMPARE(f.topSheet()->outcomeApproved(), action == "Approve");
        QTRY_COMPARE(f.decisions().size(), size_t(1));
        QCOMPARE(QString::fromStdString(f.decisions()[0].action), action);
        QVERIFY(f.decisions()[0].signatureValid);
        // Taps on the outcome tile do nothing; the expiry (2 s, shortened) closes the sheet.
        f.topSheet()->approve();
        QTRY_COMPARE_WITH_TIMEOUT(f.navigator->depth(), 1, 3000);
        QCOMPARE(f.decisions().size(), size_t(1));
    }

    void approveTappedTwiceSendsOneAnswer() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        const qint64 id = f.openSheet(s, account, QStringLiteral("r-tap"));
        RequestSheet *sheet = f.topSheet();
        sheet->approve();
        sheet->approve();
        sheet->deny();
        QTRY_COMPARE(f.navigator->depth(), 1);
        QTRY_COMPARE(f.decisions().size(), size_t(1));
        QCOMPARE(f.decisions()[0].action, std::string("Approve"));
        QVERIFY(f.decisions()[0].signatureValid);
        QCOMPARE(f.notifications->closedIds, QList<quint32>{quint32(id)});
        spin(300ms);
        QCOMPARE(f.decisions().size(), size_t(1));
    }

    void expiryClosesWithoutAnswer() {
        PushService &s = f.connected();
        s.ttlUnit = 100ms;
        const auto account = f.seed("ru");
        f.relay->sendFrame(token,
                           QByteArray::fromStdString(signInFrame("r-exp", account.accountId, "3").dump()));
        QTRY_VERIFY(f.topSheet());
        QTRY_COMPARE_WITH_TIMEOUT(f.navigator->depth(), 1, 2000);
        QVERIFY(!s.isRequestShown());
        spin(200ms);
        QVERIFY(f.decisions().empty());
    }

    void setAsideRequests() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        store(QStringLiteral("lastProcReq"), QStringLiteral("r-done"));
        f.relay->sendFrame(token, QByteArray::fromStdString(signInFrame("r-done", account.accountId).dump()));
        f.relay->sendFrame(token,
                           QByteArray::fromStdString(signInFrame("r-other", "no-such-account").dump()));
        spin(400ms);
        QCOMPARE(f.navigator->depth(), 1);
        QVERIFY(!s.isRequestShown());
        QVERIFY(f.notifications->notifyCalls.isEmpty());
    }

    // Without a notification (no service on the bus, or the client not set up yet because the
    // token request of initialise is still running) the sheet still opens, with one debug line,
    // and it does not keep later requests out.
    void failingNotificationStillOpensTheSheet_data() {
        QTest::addColumn<bool>("initialised");
        QTest::newRow("notification service fails") << true;
        QTest::newRow("client not set up yet") << false;
    }
    void failingNotificationStillOpensTheSheet() {
        QFETCH(bool, initialised);
        PushService &s = initialised ? f.connected() : f.makeService();
        const auto account = f.seed("ru");
        f.notifications->reply = RecordingNotifications::Reply::Error;
        DebugLines lines;
        openSheetWithoutNotification(s, account, QStringLiteral("r-nf1"), initialised);
        QCOMPARE(lines.matching(QStringLiteral("Notification not shown")).size(), 1);
        f.topSheet()->deny();
        QTRY_COMPARE(f.navigator->depth(), 1);
        QTRY_VERIFY(!s.isRequestShown());
        QTRY_COMPARE(f.decisions().size(), size_t(1));
        openSheetWithoutNotification(s, account, QStringLiteral("r-nf2"), initialised);
    }

private:
    // A sheet open for a pushed request whose ttl is three `unit`s; returns the notification id.
    qint64 openExpiring(PushService &s, const standin::AccountInfo &account, const char *requestId,
                        std::chrono::milliseconds unit) {
        s.ttlUnit = unit;
        f.relay->sendFrame(token,
                           QByteArray::fromStdString(signInFrame(requestId, account.accountId, "3").dump()));
        (void)QTest::qWaitFor([&] { return f.topSheet() && s.notificationId; }, 5000);
        return s.notificationId.value_or(-1);
    }

    void openSheetWithoutNotification(PushService &s, const standin::AccountInfo &account, const QString &id,
                                      bool byPush) {
        const Json frame = signInFrame(id, account.accountId);
        if (byPush)
            f.relay->sendFrame(token, QByteArray::fromStdString(frame.dump()));
        else
            s.settingModalBottomSheet(static_cast<QObject *>(nullptr),
                                      accountRequestFromJson(frame["Data"], KeyMatch::AnyCase));
        QTRY_VERIFY(f.topSheet() && s.shownRequestId == id);
        QVERIFY(!s.notificationId);
    }
};

QTEST_GUILESS_MAIN(TestPushSheet)
#include "tst_push_sheet.moc"
