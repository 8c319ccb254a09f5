// The relay side of the push service: token, connection, renewal, frames.
#include "large_pictures.h"
#include "push_fixture.h"

#include <QElapsedTimer>
#include <QTcpServer>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TestPushService : public QObject {
    Q_OBJECT
    PushFixture f;
    const QString &token = f.token;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(f.startBus(), qPrintable(f.bus.error())); }
    void init() { f.startAll(); }
    void cleanup() { f.stopAll(); }

    void storedTokenMakesNoHttpCall() {
        PushService &s = f.connected();
        QVERIFY(s.isConnected);
        QCOMPARE(f.relay->tokenRequests(), 0);
        QCOMPARE(f.relay->acceptedPaths(), QStringList{QStringLiteral("/v1/") + token});
        QVERIFY(s.isConnecting);
    }

    void freshTokenIsStoredAndFlagged() {
        PushService &s = f.makeService();
        QVERIFY(runTask(s.initialise(nullptr)));
        QCOMPARE(f.relay->tokenRequests(), 1);
        const QString issued = f.relay->issuedTokens().value(0);
        QCOMPARE(s.pushToken, std::optional<QString>(issued));
        QTRY_COMPARE(stored(QStringLiteral("androidPushClientToken")), std::optional<QString>(issued));
        QTRY_COMPARE(stored(QStringLiteral("ClientTokenUpdated")), std::optional<QString>("true"));
        QTRY_COMPARE(stored(QStringLiteral("androidPushService")), std::optional<QString>("pushed"));
        QTRY_COMPARE(f.relay->acceptedPaths(), QStringList{QStringLiteral("/v1/") + issued});
    }

    // The relay answers after the time limit (11 s against 10 s, scaled down): no token, no
    // connection, and the notifications still work.
    void lateTokenLeavesNoToken() {
        f.relay->tokenDelay = 1100ms;
        PushService &s = f.makeService();
        s.tokenTimeout = 1000ms;
        QVERIFY(!runTask(s.initialise(nullptr)));
        QVERIFY(!s.pushToken);
        QVERIFY(s.object);
        spin(1500ms);
        QVERIFY(f.relay->acceptedPaths().isEmpty());
        QVERIFY(!s.isConnecting);
        QCOMPARE(stored(QStringLiteral("androidPushClientToken")), std::optional<QString>());
    }

    void malformedTokenAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("<html>");
        QTest::newRow("not an object") << QByteArray("[\"t\"]");
        QTest::newRow("token not text") << QByteArray("{\"token\": 5}");
    }
    void malformedTokenAnswers() {
        QFETCH(QByteArray, body);
        f.relay->tokenBody = body;
        PushService &s = f.makeService();
        QVERIFY(!runTask(s.initialise(nullptr)));
        QVERIFY(!s.pushToken);
    }

    // An answer of 100,000 member names, just under the answer limit, is read in one pass: found
    // one by one, as a plain parse of the ordered map does, they held the start (and the event
    // loop) for tens of seconds.
    void tokenAnswerOfManyNames() {
        QByteArray body = "{";
        for (int i = 0; i < 100000; ++i)
            body += "\"n" + QByteArray::number(i, 36) + "\":0,";
        body += "\"token\":5}";
        QVERIFY(body.size() < 1024 * 1024);
        f.relay->tokenBody = body;
        PushService &s = f.makeService();
        QVERIFY(!runTask(s.initialise(nullptr)));
        QVERIFY(!s.pushToken);
    }

    // The end of an open connection reconnects at once, not after the retry delay.
    void relayClosingReconnectsAtOnce() {
        PushService &s = f.connected();
        s.retryDelay = 10s;
        f.relay->closeConnections(token);
        QTRY_COMPARE_WITH_TIMEOUT(f.relay->acceptedPaths().size(), 2, 3000);
        QTRY_VERIFY(s.isConnected);
    }

    // A relay whose TLS fails is tried again about once a second.
    void unreachableRelayIsRetried() {
        QTcpServer dead;
        QVERIFY(dead.listen(QHostAddress::LocalHost));
        int attempts = 0;
        connect(&dead, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *c = dead.nextPendingConnection()) {
                ++attempts;
                c->abort();
                c->deleteLater();
            }
        });
        qputenv("QUORVANT_RELAY_HOST", QStringLiteral("127.0.0.1:%1").arg(dead.serverPort()).toLatin1());
        store(QStringLiteral("androidPushClientToken"), token);
        PushService &s = f.makeService();
        QVERIFY(runTask(s.initialise(nullptr)));
        spin(3500ms);
        QVERIFY2(attempts >= 3 && attempts <= 5, qPrintable(QString::number(attempts)));
        QVERIFY(!s.isConnected);
    }

    // The relay no longer takes the stored token (it expired it, or it restarted and never issued
    // it): the app fetches a new one, stores it flagged as changed for the service, and connects
    // under it.
    void refusedTokenIsReplaced_data() {
        QTest::addColumn<bool>("restarted");
        QTest::newRow("expired by the relay (410)") << false;
        QTest::newRow("unknown to a restarted relay (404)") << true;
    }
    void refusedTokenIsReplaced() {
        QFETCH(bool, restarted);
        if (restarted)
            f.relay->refuseUnknownTokens = true;
        else
            f.relay->expireToken(token);
        store(QStringLiteral("androidPushClientToken"), token);
        store(QStringLiteral("ClientTokenUpdated"), QStringLiteral("false"));
        PushService &s = f.makeService();
        s.retryDelay = 50ms;
        QVERIFY(runTask(s.initialise(nullptr)));
        QTRY_COMPARE_WITH_TIMEOUT(f.relay->tokenRequests(), 1, 3000);
        QTRY_VERIFY(s.isConnected);
        const QString issued = f.relay->issuedTokens().value(0);
        QCOMPARE(s.pushToken, std::optional<QString>(issued));
        QCOMPARE(f.relay->refusedUpgrades(), 1);
        QCOMPARE(f.relay->acceptedPaths(), QStringList{QStringLiteral("/v1/") + issued});
        QTRY_COMPARE(stored(QStringLiteral("androidPushClientToken")), std::optional<QString>(issued));
        QTRY_COMPARE(stored(QStringLiteral("ClientTokenUpdated")), std::optional<QString>("true"));

        // The new token works as the old one did: an expiry later is handled the same way.
        f.relay->expireToken(issued);
        QTRY_COMPARE_WITH_TIMEOUT(f.relay->tokenRequests(), 2, 3000);
        QTRY_VERIFY(s.isConnected && f.relay->connectionCount(f.relay->issuedTokens().value(1)) == 1);
    }

    // A relay that refuses every token it hands out is asked less and less often: the waits
    // double (50, 100, 200, 400, 400 ms here) instead of a token request every 50 ms.
    void refusalsInARowBackOff() {
        f.relay->refuseUnknownTokens = true;
        f.relay->tokenBody = QByteArray(R"({"token":"never-issued"})");
        store(QStringLiteral("androidPushClientToken"), token);
        PushService &s = f.makeService();
        s.retryDelay = 50ms;
        s.maxRetryDelay = 400ms;
        QVERIFY(runTask(s.initialise(nullptr)));
        spin(1800ms);
        const int refused = f.relay->refusedUpgrades();
        QVERIFY2(refused >= 4 && refused <= 8, qPrintable(QString::number(refused)));
        QVERIFY(!s.isConnected);
        // Once the relay takes a token again the connection opens and the waits start over.
        f.relay->refuseUnknownTokens = false;
        QTRY_VERIFY_WITH_TIMEOUT(s.isConnected, 2000);
    }

    // Hostile handshakes: "101" followed by header lines without end is cut at the size bound,
    // long before the time bound; "101" followed by silence is cut at the time bound. Both are
    // tried again after a growing wait, and a relay that behaves again is connected to.
    void hostileHandshakeIsCut() {
        f.relay->handshake = standin::Relay::Handshake::EndlessHeaders;
        store(QStringLiteral("androidPushClientToken"), token);
        PushService &s = f.makeService();
        s.relayLimits.handshakeTime = 30s;
        s.retryDelay = 300ms;
        QElapsedTimer clock;
        clock.start();
        const qint64 rssBefore = memoryKb("VmRSS");
        const bool peakReset = resetMemoryPeak();
        QVERIFY(runTask(s.initialise(nullptr)));
        QTRY_VERIFY_WITH_TIMEOUT(f.relay->hostileHandshakesEnded() >= 1, 5000);
        qInfo("endless handshake cut after %lld ms, %lld bytes sent; resident %lld kB, peak %lld kB%s",
              clock.elapsed(), f.relay->hostileBytes(), rssBefore, memoryKb("VmHWM"),
              peakReset ? "" : " (peak not reset)");
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // What the relay got into the pipe before the app stopped reading: its own socket
        // buffers and the kernel's, never the stream of a whole handshake time.
        QVERIFY2(f.relay->hostileBytes() < 32 * 1024 * 1024,
                 qPrintable(QString::number(f.relay->hostileBytes())));
        QVERIFY(!s.isConnected);

        f.relay->handshake = standin::Relay::Handshake::Silent;
        s.relayLimits.handshakeTime = 300ms;
        const int ended = f.relay->hostileHandshakesEnded();
        QTRY_VERIFY_WITH_TIMEOUT(f.relay->hostileHandshakesEnded() >= ended + 1, 3000);
        QVERIFY(!s.isConnected);

        f.relay->handshake = standin::Relay::Handshake::Normal;
        QTRY_VERIFY_WITH_TIMEOUT(s.isConnected && f.relay->connectionCount(token) == 1, 5000);
    }

    void renewalReopensTheConnection() {
        store(QStringLiteral("androidPushClientToken"), token);
        PushService &s = f.makeService();
        s.renewalInterval = 400ms;
        QVERIFY(runTask(s.initialise(nullptr)));
        QTRY_VERIFY_WITH_TIMEOUT(f.relay->acceptedPaths().size() >= 3, 5000);
        QTRY_VERIFY(s.isConnected);
    }

    // Bad frames are dropped one by one; the connection stays and the next good frame works.
    void malformedFramesAreDropped() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        f.relay->sendFrame(token, "ONLINE");
        f.relay->sendFrame(token, "not json");
        f.relay->sendFrame(token, "[1,2]");
        f.relay->sendFrame(token, "{\"Other\": {}}");
        f.relay->sendFrame(token, "{\"Data\": 5}");
        f.relay->sendFrame(token, QByteArray("{\"Data\": {\"Message\": \"\xff\xfe\"}}"));
        // A sign-in request without TTL is rejected by the reader.
        f.relay->sendFrame(token, "{\"Data\": {\"RequestId\": \"r0\", \"AccountId\": \"x\"}}");
        f.relay->sendFrame(token, QByteArray::fromStdString(signInFrame("r-text", account.accountId).dump()),
                           false);
        spin(300ms);
        QVERIFY(!s.isRequestShown());
        QCOMPARE(f.navigator->depth(), 1);
        f.openSheet(s, account, QStringLiteral("r1"));
        QCOMPARE(f.relay->acceptedPaths().size(), 1);
    }

    void enrollOncePerRequestId() {
        f.connected();
        const auto offer = f.region("ru").service().addEnrollment();
        const QByteArray frame = QByteArray::fromStdString(
            Json{{"data", {{"type", "Enroll"}, {"requestid", offer.requestId}}}}.dump());
        for (int i = 0; i < 2; ++i) {
            f.navigator->open(new Route(QStringLiteral("OtpScreen"), Route::Page));
            QCOMPARE(f.navigator->depth(), 2);
            f.relay->sendFrame(token, frame);
            QTRY_COMPARE(f.navigator->depth(), 1);
        }
        QTRY_COMPARE(storedAccounts().size(), 1);
        spin(300ms);
        QCOMPARE(f.region("ru").calls("register").size(), size_t(1));
    }

    // Member names in any case open the sheet; the notification carries the exact wire types.
    void lowerCaseRequestOpensSheetAndNotifies() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        const Json frame = {{"data",
                             {{"requestid", "r-lower"},
                              {"accountid", account.accountId},
                              {"ttl", "30"},
                              {"message", "Lower-case sign-in"},
                              {"name", "Portal"}}}};
        QList<std::optional<AccountRequest>> published;
        auto sub = f.bloc->getAuthRequest().listen([&](const auto &r) { published << r; });
        f.relay->sendFrame(token, QByteArray::fromStdString(frame.dump()));
        QTRY_VERIFY(f.topSheet());
        QCOMPARE(f.topSheet()->message(), QStringLiteral("Lower-case sign-in"));
        QCOMPARE(f.navigator->top()->kind(), Route::BottomSheet);
        QTRY_COMPARE(published.size(), 1);
        QCOMPARE(published[0]->requestId, std::optional<QString>("r-lower"));
        QTRY_COMPARE(f.notifications->notifyCalls.size(), 1);
        const QDBusMessage m = f.notifications->notifyCalls[0];
        QCOMPARE(m.signature(), QStringLiteral("susssasa{sv}i"));
        QCOMPARE(m.arguments()[0].toString(), QStringLiteral("Quorvant"));
        QCOMPARE(m.arguments()[3].toString(), QString()); // push requests have no title
        QCOMPARE(m.arguments()[4].toString(), QStringLiteral("Lower-case sign-in"));
        QCOMPARE(m.arguments()[5].toStringList().value(0), QStringLiteral("accept"));
        QCOMPARE(m.arguments()[5].toStringList().value(2), QStringLiteral("deny"));
        QCOMPARE(m.arguments()[7].toInt(), -1);
        QTRY_COMPARE(s.notificationId, std::optional<qint64>(f.notifications->nextId - 1));
    }
};

QTEST_GUILESS_MAIN(TestPushService)
#include "tst_push_service.moc"
