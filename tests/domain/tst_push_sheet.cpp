// The approval sheet and its desktop notification, driven by pushed requests.
#include "push_fixture.h"

#include "ui/utils/parser.h"
#include "utils/support/lock_state.h"

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TestPushSheet : public QObject {
    Q_OBJECT
    PushFixture f;
    const QString &token = f.token;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(f.startBus(), qPrintable(f.bus.error())); }
    void init() { f.startAll(); }
    void cleanup() { f.stopAll(); }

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

    // While the app asks for its PIN again, the notification's buttons answer nothing: the sheet
    // stays open under the lock for the user to answer once the PIN is in.
    void notificationActionWaitsWhileLocked() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        const qint64 id = f.openSheet(s, account, QStringLiteral("r-locked"));
        lock_state::setLocked(true);
        f.notifications->emitActionInvoked(quint32(id), QStringLiteral("accept"));
        spin(300ms);
        lock_state::setLocked(false);
        QVERIFY(f.decisions().empty());
        QVERIFY(f.topSheet());
        QVERIFY(s.isRequestShown());
        f.topSheet()->approve();
        QTRY_COMPARE(f.decisions().size(), size_t(1));
        QCOMPARE(f.decisions()[0].requestId, std::string("r-locked"));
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
        QVERIFY(f.notifications->closedIds.isEmpty()); // the notification stays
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
    void openSheetWithoutNotification(PushService &s, const standin::AccountInfo &account, const QString &id,
                                      bool byPush) {
        const Json frame = signInFrame(id, account.accountId);
        if (byPush)
            f.relay->sendFrame(token, QByteArray::fromStdString(frame.dump()));
        else
            s.settingModalBottomSheet(static_cast<QObject *>(nullptr),
                                      parseRequest(frame["Data"], KeyMatch::AnyCase));
        QTRY_VERIFY(f.topSheet() && s.shownRequestId == id);
        QVERIFY(!s.notificationId);
    }
};

QTEST_GUILESS_MAIN(TestPushSheet)
#include "tst_push_sheet.moc"
