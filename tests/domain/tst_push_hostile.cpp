// The push service against a relay and a notification service that misbehave: hostile frames,
// lifetimes that end during the opening's waits, a slow bus service, taps racing new requests.
// After each, a normal request must still show its notification and be approved from it.
#include "large_pictures.h"
#include "push_fixture.h"

#include "utils/org_freedesktop_notifications.h"

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

QByteArray frameBytes(const Json &frame) {
    return QByteArray::fromStdString(frame.dump());
}

// {"Data": <data>} with `data` spliced in as raw text.
QByteArray rawFrame(const QByteArray &data) {
    return QByteArray("{\"Data\":") + data + '}';
}

QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

class TestPushHostile : public QObject {
    Q_OBJECT
    PushFixture f;
    const QString &token = f.token;

    // A page the user has open on top of the list; nothing but the user may close it.
    void openUserPage() {
        f.navigator->open(new Route(QStringLiteral("SettingsScreen"), Route::Page));
        QCOMPARE(f.navigator->depth(), 2);
    }

    // A fresh request is shown with its notification and approved from the notification.
    void approveFromNotification(PushService &s, const standin::AccountInfo &account,
                                 const QString &requestId) {
        const int depth = f.navigator->depth();
        const size_t answered = f.decisions().size();
        QTRY_VERIFY(s.isConnected && f.relay->connectionCount(token) == 1);
        const qint64 id = f.openSheet(s, account, requestId);
        QVERIFY2(id >= 0, "the normal request got no notification");
        QCOMPARE(f.navigator->depth(), depth + 1);
        f.notifications->emitActionInvoked(quint32(id), QStringLiteral("accept"));
        QTRY_COMPARE(f.decisions().size(), answered + 1);
        const standin::Decision d = f.decisions().back();
        QCOMPARE(QString::fromStdString(d.requestId), requestId);
        QCOMPARE(d.action, std::string("Approve"));
        QVERIFY(d.signatureValid);
        QTRY_COMPARE(f.navigator->depth(), depth);
        QVERIFY(!s.isRequestShown());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(f.startBus(), qPrintable(f.bus.error())); }
    void init() { f.startAll(); }
    void cleanup() { f.stopAll(); }

    // Lifetimes from outside: bounded before any arithmetic, and a request that ends while its
    // opening waits (for the account check or a slow notification service) is not shown and
    // closes nothing else.
    void lifetimeEndingDuringTheWaits_data() {
        QTest::addColumn<QString>("ttl");
        QTest::addColumn<int>("notifyDelayMs");
        QTest::addColumn<bool>("shown");
        QTest::newRow("zero") << "0" << 0 << false;
        QTest::newRow("negative") << "-7" << 0 << false;
        QTest::newRow("smallest 64-bit") << "-9223372036854775808" << 0 << false;
        QTest::newRow("milliseconds overflow") << "9223372036854775807" << 0 << true;
        QTest::newRow("beyond 64 bits") << "99999999999999999999999" << 0 << true;
        QTest::newRow("beyond a Qt timer") << "2592000" << 0 << true;
        QTest::newRow("ends during a slow Notify") << "1" << 600 << false;
    }
    void lifetimeEndingDuringTheWaits() {
        QFETCH(QString, ttl);
        QFETCH(int, notifyDelayMs);
        QFETCH(bool, shown);
        PushService &s = f.connected();
        s.ttlUnit = 100ms;
        const auto account = f.seed("ru");
        openUserPage();
        f.notifications->notifyDelayMs = notifyDelayMs;
        const std::string ttlText = ttl.toStdString();
        f.relay->sendFrame(token, frameBytes(signInFrame("r-ttl", account.accountId, ttlText.c_str())));
        spin(std::chrono::milliseconds(notifyDelayMs + 400));
        if (shown) {
            // Clamped to a day: open, and still open well after the short units would have run out.
            QTRY_VERIFY(f.topSheet() && s.isRequestShown());
            QCOMPARE(f.navigator->depth(), 3);
            f.topSheet()->deny();
            QTRY_COMPARE(f.navigator->depth(), 2);
        } else {
            QCOMPARE(f.navigator->depth(), 2);
            QCOMPARE(f.navigator->top()->view(), QStringLiteral("SettingsScreen"));
            QVERIFY(!s.isRequestShown());
        }
        // The answer reaches the service on its own, after the sheet may already be gone.
        QTRY_VERIFY(f.decisions().size() == (shown ? 1u : 0u));
        f.notifications->notifyDelayMs = 0;
        approveFromNotification(s, account, QStringLiteral("r-next"));
        QCOMPARE(f.navigator->top()->view(), QStringLiteral("SettingsScreen"));
    }

    // A decision made beforehand by a link is sent even when the notification service answers
    // after the outcome's short showing time.
    void preDecidedSurvivesASlowNotification() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        store(QStringLiteral("approvedId"), QStringLiteral("r-pre"));
        openUserPage();
        f.notifications->notifyDelayMs = 700; // against the 300 ms outcome of the fixture
        f.relay->sendFrame(token, frameBytes(signInFrame("r-pre", account.accountId)));
        QTRY_COMPARE_WITH_TIMEOUT(f.decisions().size(), size_t(1), 3000);
        QCOMPARE(f.decisions()[0].action, std::string("Approve"));
        QTRY_VERIFY(f.topSheet() && f.topSheet()->preDecided());
        QTRY_COMPARE_WITH_TIMEOUT(f.navigator->depth(), 2, 3000);
        QCOMPARE(f.navigator->top()->view(), QStringLiteral("SettingsScreen"));
        f.notifications->notifyDelayMs = 0;
        approveFromNotification(s, account, QStringLiteral("r-next"));
    }

    // An Approve tap waits for CloseNotification; a new request opening meanwhile keeps its
    // sheet, its expiry and its notification's buttons.
    void approveTapRacingANewRequest() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        f.openSheet(s, account, QStringLiteral("r-a"));
        f.notifications->closeDelayMs = 500;
        f.topSheet()->approve();
        f.relay->sendFrame(token, frameBytes(signInFrame("r-b", account.accountId)));
        // B's notification comes after A's is closed (twice: by the tap and by B's opening).
        QTRY_VERIFY_WITH_TIMEOUT(f.notifications->notifyCalls.size() == 2 && s.notificationId &&
                                     f.topSheet() && s.shownRequestId == QStringLiteral("r-b"),
                                 3000);
        spin(700ms); // every delayed reply is in
        QVERIFY(s.isRequestShown());
        QCOMPARE(s.shownAccountId, std::optional<QString>(QString::fromStdString(account.accountId)));
        QCOMPARE(f.navigator->depth(), 2);
        const qint64 b = *s.notificationId;
        f.notifications->closeDelayMs = 0;
        f.notifications->emitActionInvoked(quint32(b), QStringLiteral("accept"));
        QTRY_COMPARE(f.decisions().size(), size_t(2));
        QCOMPARE(f.decisions()[0].requestId, std::string("r-a"));
        QCOMPARE(f.decisions()[1].requestId, std::string("r-b"));
        QCOMPARE(f.decisions()[1].action, std::string("Approve"));
        QTRY_COMPARE(f.navigator->depth(), 1);
        QVERIFY(!s.isRequestShown());
    }

    // Texts of a request reach the notification service bounded and without markup, and the
    // sheet shows the same bounded text.
    void notificationTextsAreBoundedPlainText() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        Json frame = signInFrame("r-text", account.accountId);
        const std::string message =
            "<b>Sign-in</b> & <img src=\"https://evil.example/x.png\">\u202e" + std::string(40000, 'x');
        frame["Data"]["Message"] = message;
        f.relay->sendFrame(token, frameBytes(frame));
        QTRY_VERIFY(f.topSheet() && s.notificationId);
        const QString body = f.notifications->notifyCalls.at(0).arguments().at(4).toString();
        QVERIFY(body.startsWith(QStringLiteral("&lt;b&gt;Sign-in&lt;/b&gt; &amp; &lt;img src=&quot;")));
        QVERIFY(!body.contains(QLatin1Char('<')) && !body.contains(QChar(0x202E)));
        QVERIFY(body.endsWith(QChar(0x2026)));
        QVERIFY(body.size() < maxNotificationBody * 6);
        QCOMPARE(f.topSheet()->message().size(), maxNotificationBody + 1);
    }

    // A flood of day-long requests: for accounts the phone does not have nothing at all is kept;
    // for one it has, each new request takes the sheet, and only a bounded number of the
    // earlier ones keep their expiry. Messages, names and account lists are cut while reading.
    void floodOfRequestsIsNotKept_data() {
        QTest::addColumn<bool>("known");
        QTest::newRow("unknown accounts") << false;
        QTest::newRow("one known account") << true;
    }
    void floodOfRequestsIsNotKept() {
        QFETCH(bool, known);
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        const qint64 rssBefore = memoryKb("VmRSS");
        // A sheet for each known one opens and closes with its notification: fewer suffice.
        const int frames = known ? 120 : 600;
        for (int i = 0; i < frames; ++i) {
            Json frame = signInFrame(QStringLiteral("r-flood-%1").arg(i),
                                     known ? account.accountId : "absent-" + std::to_string(i), "86400");
            frame["Data"]["Message"] = std::string(60000, 'm');
            QVERIFY(f.relay->sendFrame(token, frameBytes(frame)) == 1);
            if (i % 50 == 49)
                spin(20ms);
        }
        QTRY_VERIFY_WITH_TIMEOUT(known ? s.shownRequestId == QStringLiteral("r-flood-%1").arg(frames - 1)
                                       : f.relay->connectionCount(token) == 1,
                                 20000);
        spin(500ms);
        const int states = s.findChildren<SheetState *>().size();
        qInfo("%d frames of 60 KB, %s: %d sheet states, resident memory %lld -> %lld kB", frames,
              known ? "known account" : "unknown accounts", states, rssBefore, memoryKb("VmRSS"));
        QVERIFY2(states <= (known ? PushService::maxPendingSheets + 1 : 0),
                 qPrintable(QString::number(states)));
        if (known) {
            QVERIFY(f.topSheet());
            QCOMPARE(f.topSheet()->message().size(), maxNotificationBody + 1);
            f.topSheet()->deny();
            QTRY_COMPARE(f.navigator->depth(), 1);
        } else {
            QCOMPARE(f.navigator->depth(), 1);
            QVERIFY(f.notifications->notifyCalls.isEmpty());
        }
    }

    // The texts and the account list of a request arrive cut to their bounds; an id beyond any
    // the service issues makes the request unreadable.
    void requestPartsAreBounded() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        QList<std::optional<AccountRequest>> published;
        auto sub = f.bloc->getAuthRequest().listen([&](const auto &r) { published << r; });

        Json tooLong = signInFrame("r-long-id", account.accountId);
        tooLong["Data"]["RequestId"] = std::string(maxRequestIdLength + 1, 'r');
        f.relay->sendFrame(token, frameBytes(tooLong));

        Json frame = signInFrame("r-parts", account.accountId);
        Json ids = Json::array();
        for (int i = 0; i < 7000; ++i) // as many as fit in a frame
            ids.push_back(std::to_string(i));
        frame["Data"]["allAccounts"] = ids;
        frame["Data"]["Name"] = std::string(3000, 'n');
        // An emoji across the cut is dropped whole.
        frame["Data"]["Message"] =
            std::string(maxRequestMessageLength - 1, 'm') + "\U0001F600" + std::string(3000, 'm');
        QVERIFY(frameBytes(frame).size() < PushService::maxFrameBytes);
        f.relay->sendFrame(token, frameBytes(frame));
        QTRY_COMPARE(published.size(), 1);
        const AccountRequest &r = *published[0];
        QCOMPARE(r.requestId, std::optional<QString>("r-parts"));
        QCOMPARE(r.allAccounts.size(), maxRequestAccounts);
        QCOMPARE(r.allAccounts.last(), QString::number(maxRequestAccounts - 1));
        QCOMPARE(r.name->size(), maxRequestNameLength);
        QCOMPARE(r.message->size(), maxRequestMessageLength - 1);
        QTRY_VERIFY(f.topSheet() && s.isRequestShown());
    }

    // A storm of bad frames of every kind on one connection: each is dropped on its own (frames
    // above the cap end the connection, which opens again), none shows or sends anything, and a
    // normal request then works as always.
    void stormOfBadFrames() {
        PushService &s = f.connected();
        const auto account = f.seed("ru");
        store(QStringLiteral("userPassword"), QStringLiteral("1234"));
        int sent = 0;
        for (BadFrame bad : badFrames()) {
            bad.bytes.replace("%A", QByteArray::fromStdString(account.accountId));
            QTRY_VERIFY(s.isConnected && f.relay->connectionCount(token) == 1);
            QVERIFY2(f.relay->sendFrame(token, bad.bytes, bad.binary) == 1, bad.name);
            ++sent;
            spin(30ms);
            QVERIFY2(f.navigator->depth() == 1 && !s.isRequestShown(), bad.name);
        }
        QVERIFY(sent > 30);
        spin(300ms);
        QCOMPARE(f.navigator->depth(), 1);
        QVERIFY(f.notifications->notifyCalls.isEmpty());
        QVERIFY(f.decisions().empty());
        approveFromNotification(s, account, QStringLiteral("r-normal"));
        store(QStringLiteral("userPassword"), std::nullopt);
    }

private:
    struct BadFrame {
        const char *name;
        QByteArray bytes;
        bool binary = true;
    };
    static QList<BadFrame> badFrames() {
        const QByteArray good = R"({"RequestId":"r-bad","AccountId":"%A","TTL":"30","Message":"m"})";
        auto with = [&](const QByteArray &from, const QByteArray &to) {
            QByteArray out = good;
            return rawFrame(out.replace(from, to));
        };
        QByteArray members = "{";
        for (int i = 0; i < 4000; ++i)
            members += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
        members += "\"TTL\":\"0\"}";
        return {
            {"empty", QByteArray()},
            {"not json", "hello relay"},
            {"truncated", rawFrame(good).chopped(3)},
            {"text frame", rawFrame(good), false},
            {"invalid utf-8", "{\"Data\":{\"Message\":\"\xff\xfe\"}}"},
            {"top level list", "[1,2]"},
            {"no Data", R"({"Other":{}})"},
            {"Data null", rawFrame("null")},
            {"Data true", rawFrame("true")},
            {"Data number", rawFrame("42")},
            {"Data float", rawFrame("1.5")},
            {"Data text", rawFrame("\"text\"")},
            {"Data list", rawFrame("[]")},
            {"Data empty object", rawFrame("{}")},
            {"TTL missing", with(R"(,"TTL":"30")", "")},
            {"TTL zero", with(R"("TTL":"30")", R"("TTL":"0")")},
            {"TTL negative", with(R"("TTL":"30")", R"("TTL":"-30")")},
            {"TTL empty", with(R"("TTL":"30")", R"("TTL":"")")},
            {"TTL not a number", with(R"("TTL":"30")", R"("TTL":"soon")")},
            {"TTL exponent", with(R"("TTL":"30")", R"("TTL":"1e3")")},
            {"TTL as number", with(R"("TTL":"30")", R"("TTL":30)")},
            {"TTL null", with(R"("TTL":"30")", R"("TTL":null)")},
            {"TTL list", with(R"("TTL":"30")", R"("TTL":["30"])")},
            {"RequestId missing", with(R"("RequestId":"r-bad",)", "")},
            {"RequestId number", with(R"("r-bad")", "7")},
            {"AccountId missing", with(R"(,"AccountId":"%A")", "")},
            {"AccountId list", with(R"("%A")", R"(["%A"])")},
            {"unknown account", with("%A", "no-such-account")},
            {"account named after a stored key", with("%A", "userPassword")},
            {"allAccounts not a list", rawFrame(good.chopped(1) + R"(,"allAccounts":5})")},
            {"Enroll without id", rawFrame(R"({"Type":"Enroll"})")},
            {"number beyond every type", rawFrame(good.chopped(1) + R"(,"n":1E99999})")},
            {"deep nesting under the cap", rawFrame(good.chopped(1) + ",\"x\":" + nested(20000) + '}')},
            {"deep nesting over the cap", rawFrame(nested(50000))},
            {"4000 members", rawFrame(members)},
            {"1 MB message", with(R"("m")", '"' + QByteArray(1 << 20, 'm') + '"')},
        };
    }
};

QTEST_GUILESS_MAIN(TestPushHostile)
#include "tst_push_hostile.moc"
