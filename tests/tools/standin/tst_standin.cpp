// The stand-in service as a peer: certificates made per run, every Sign checked against the key
// it issued (here with curl as an independent client), faults, the push hand-off, the console and
// the program.

#include "tools/standin/console.h"
#include "tools/standin/standin.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <mutex>

using namespace qv::standin;

namespace {

// Reads the bytes as UTF-8, which the Cyrillic request text in consoleCommands depends on.
QString q(const std::string &s) {
    return QString::fromStdString(s);
}

// An exit code of -1 with empty output is what run() returns when the program could not be started
// in time.
struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliResult run(const QString &program, const QStringList &args, const QByteArray &input = {}) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return {};
    // Closing the channel after the input gives the program its end of file; curl reading "@-"
    // would otherwise wait for more.
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(20000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// One HTTPS call with curl; returns the status code and fills `body` with the answer.
int curl(const StandIn &s, const QString &method, const QString &url, const QByteArray &json = {},
         QByteArray *body = nullptr) {
    QStringList args = {"-s", "--cacert", s.certificates().caFile(), "-X", method, "-o",
                        "-",  "-w",       "\n%{http_code}"};
    // Null and empty differ here: a default QByteArray() sends no body and no content type, while
    // any literal is sent as JSON.
    if (!json.isNull())
        args << "-H"
             << "Content-Type: application/json"
             << "--data-binary"
             << "@-";
    args << url;
    const CliResult r = run("curl", args, json);
    // The last line break is the one from -w, so bodies with breaks of their own survive:
    // "oops\n502" gives "oops" and 502. A connection without an answer makes curl print 000, which
    // becomes 0.
    const int cut = r.out.lastIndexOf('\n');
    if (body)
        *body = r.out.left(cut);
    return r.out.mid(cut + 1).toInt();
}

// The result is base64 text, which can stand in a JSON string as it is.
QByteArray hmac(const std::string &text, const std::string &key) {
    return QByteArray::fromStdString(*crypto::hmacSha256Base64(text, key));
}

// Joined by hand without escaping, so the ids and the signature must hold no quotes or
// backslashes. The same shape serves the requests, account, confirm and delete calls.
QByteArray signedBody(const AccountInfo &a, const QByteArray &sign) {
    return "{\"AccountId\":\"" + QByteArray::fromStdString(a.accountId) + "\",\"DeviceId\":\"" +
           QByteArray::fromStdString(a.deviceId) + "\",\"Sign\":\"" + sign +
           "\",\"appVersion\":\"1.4.1\",\"lang\":\"ru\"}";
}

// Reads a terminal QR code back into an image: each character holds two modules.
QImage imageOfTerminalQr(const QString &text) {
    // Splitting drops the empty piece after the last line break; a row of spaces is not empty and
    // stays, as it stands for dark modules.
    const QStringList rows = text.split('\n', Qt::SkipEmptyParts);
    const int width = rows.value(0).size();
    // A module becomes 8 by 8 pixels, so a character is 8 wide and 16 high: 20 characters by 10
    // rows give 160 by 160.
    QImage image(width * 8, rows.size() * 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows[y].size(); ++x) {
            const QChar c = rows[y][x];
            // The light modules are the printed ones and the dark ones are the bare background. A
            // space is dark in both halves, the lower half block U+2584 leaves the top dark, the
            // upper half block U+2580 leaves the bottom dark, and other characters stay white.
            const bool topDark = c == ' ' || c == QChar(0x2584);
            const bool bottomDark = c == ' ' || c == QChar(0x2580);
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 8; ++dx) {
                    if (topDark)
                        image.setPixel(x * 8 + dx, y * 16 + dy, qRgb(0, 0, 0));
                    if (bottomDark)
                        image.setPixel(x * 8 + dx, y * 16 + 8 + dy, qRgb(0, 0, 0));
                }
        }
    }
    return image;
}

// The picture has to be on disk while the tool runs; the temporary folder lives until this
// function returns. --raw leaves just the decoded text, and trimming removes its line end.
QString zbarimg(const QImage &image) {
    QTemporaryDir dir;
    const QString file = dir.filePath("qr.png");
    image.save(file);
    const CliResult r = run("zbarimg", {"-q", "--raw", file});
    return QString::fromUtf8(r.out).trimmed();
}

} // namespace

// One StandIn serves the whole class, and its ru, kz and dev regions keep their accounts,
// requests, faults and recorded calls from test to test. Tests therefore enroll accounts of their
// own and take back what would disturb others, such as the push sink and the faults. Most calls
// travel over HTTPS through curl, while the expected state is read from the service objects
// directly.
class TestStandIn : public QObject {
    Q_OBJECT

    std::unique_ptr<StandIn> m_standin;

private Q_SLOTS:
    void initTestCase() { m_standin = std::make_unique<StandIn>(); }

    void certificatesAreShortLivedAndForLoopback() {
        const Certificates &c = m_standin->certificates();
        QVERIFY(run("openssl", {"verify", "-CAfile", c.caFile(), c.certificateFile()}).exitCode == 0);
        // -checkend succeeds if the certificate is still valid after the given seconds. 172800 is
        // 2 × 24 × 3600, so a failure is the wanted result.
        const CliResult text =
            run("openssl", {"x509", "-in", c.certificateFile(), "-noout", "-checkend", "172800"});
        QVERIFY2(text.exitCode != 0, "the server certificate must expire within two days");
        const QByteArray ext =
            run("openssl", {"x509", "-in", c.certificateFile(), "-noout", "-ext", "subjectAltName"}).out;
        // Clients connect by address, and TLS checks that address against this entry; a name alone
        // would not match.
        QVERIFY(ext.contains("IP Address:127.0.0.1"));
        // The CA key is gone: nothing else can ever be signed with this CA.
        QVERIFY(!QFile::exists(QFileInfo(c.caFile()).dir().filePath("ca.key")));
    }

    void everySignIsVerified() {
        RegionService &ru = m_standin->ru().service();
        const AccountInfo a = ru.enrollDirect();
        const QString base = q(m_standin->ru().baseUrl());
        const QByteArray good = hmac(a.accountId + ":" + a.deviceId, a.signingKey);
        // Each bad signature is wrong in one respect: this one has the right key over another
        // device's text, the next the right text under a random key.
        const QByteArray otherText = hmac(a.accountId + ":" + "another-device", a.signingKey);
        const QByteArray otherKey =
            hmac(a.accountId + ":" + a.deviceId, crypto::base64(crypto::randomBytes(32)));
        QByteArray body;
        QCOMPARE(curl(*m_standin, "POST", base + "/requests", signedBody(a, good), &body), 200);
        QVERIFY(nlohmann::json::parse(body.toStdString())["success"] == true);
        QCOMPARE(curl(*m_standin, "POST", base + "/requests", signedBody(a, otherText)), 403);
        QCOMPARE(curl(*m_standin, "POST", base + "/requests", signedBody(a, otherKey)), 403);
        QCOMPARE(curl(*m_standin, "POST", base + "/account", signedBody(a, otherKey)), 403);
        QCOMPARE(curl(*m_standin, "DELETE", base, signedBody(a, otherKey)), 403);
        // The refused DELETE must have left the account alone; the steps below still need it.
        QVERIFY(ru.account(a.accountId));
        // Callback texts name the action: an Approve signature does not pass as a Reject.
        const std::string rid = ru.queueSignIn(a.accountId);
        // A genuine signature by the right key, but over a text that begins with "Approve", while
        // the body below asks for "Reject".
        const QByteArray approveSign =
            hmac("Approve:" + rid + ":" + a.accountId + ":" + a.deviceId, a.signingKey);
        const QByteArray callback = "{\"RequestId\":\"" + QByteArray::fromStdString(rid) +
                                    "\",\"AccountId\":\"" + QByteArray::fromStdString(a.accountId) +
                                    "\",\"DeviceId\":\"" + QByteArray::fromStdString(a.deviceId) +
                                    "\",\"Action\":\"Reject\",\"Sign\":\"" + approveSign +
                                    "\",\"appVersion\":null,\"lang\":\"ru\"}";
        QCOMPARE(curl(*m_standin, "POST", base + "/callback", callback), 403);
        // A refused decision is still recorded, marked as badly signed, and the request stays
        // open.
        QVERIFY(!ru.decisions().back().signatureValid);
        // At least one, not exactly one: the service is shared, so other requests may be waiting
        // too.
        QCOMPARE(int(ru.pendingRequests().size()) >= 1, true);
        // Not JSON, or not said to be JSON: refused before anything else.
        QCOMPARE(curl(*m_standin, "POST", base + "/requests", "{"), 400);
        // Calls curl directly because the helper marks each body as JSON, and this one has to
        // claim plain text.
        QCOMPARE(run("curl",
                     {"-s", "--cacert", m_standin->certificates().caFile(), "-o", "/dev/null", "-w",
                      "%{http_code}", "-H", "Content-Type: text/plain", "--data", "{}", base + "/requests"})
                     .out,
                 QByteArray("415"));
        // The good signature still works, and deletes.
        QCOMPARE(curl(*m_standin, "DELETE", base, signedBody(a, good)), 200);
        QVERIFY(!ru.account(a.accountId));
        // Deletion comes last as it ends the account's use: the same good signature now gets 410,
        // not the 403 of a bad one.
        QCOMPARE(curl(*m_standin, "POST", base + "/requests", signedBody(a, good)), 410);
    }

    void rotationMovesTheStatus() {
        RegionService &kz = m_standin->kz().service();
        AccountInfo a = kz.enrollDirect();
        const QString base = q(m_standin->kz().baseUrl());
        // From here to the confirmation the account is Outdated and the old key still signs; the
        // steps below follow that order.
        kz.orderRotation(a.accountId);
        QByteArray body;
        QCOMPARE(curl(*m_standin, "GET", base + "/accounts?deviceId=" + q(a.deviceId), QByteArray(), &body),
                 200);
        QCOMPARE(q(nlohmann::json::parse(body.toStdString())["model"][0]["status"].get<std::string>()),
                 QStringLiteral("Outdated"));
        QCOMPARE(curl(*m_standin, "POST", base + "/account",
                      signedBody(a, hmac(a.accountId + ":" + a.deviceId, a.signingKey)), &body),
                 200);
        // The fetch is signed with the old key and its answer carries the new one, which a does
        // not hold yet.
        const std::string newKey = nlohmann::json::parse(body.toStdString())["model"]["signingKey"];
        QVERIFY(newKey != a.signingKey);
        // A repeated fetch before confirmation hands out the same new keys, signed with either.
        QCOMPARE(curl(*m_standin, "POST", base + "/account",
                      signedBody(a, hmac(a.accountId + ":" + a.deviceId, newKey)), &body),
                 200);
        QVERIFY(nlohmann::json::parse(body.toStdString())["model"]["signingKey"] == newKey);
        // Fetching accepts either key, confirming just the new one: it proves that the device
        // really received it.
        QCOMPARE(curl(*m_standin, "POST", base + "/confirm",
                      signedBody(a, hmac(a.accountId + ":" + a.deviceId, a.signingKey))),
                 403);
        QCOMPARE(curl(*m_standin, "POST", base + "/confirm",
                      signedBody(a, hmac(a.accountId + ":" + a.deviceId, newKey))),
                 200);
        // a is a copy taken before the rotation, so it is read again to get the new status and
        // key.
        a = *kz.account(a.accountId);
        QCOMPARE(a.status, std::string("Active"));
        QCOMPARE(a.signingKey, newKey);
        QCOMPARE(curl(*m_standin, "POST", base + "/requests",
                      signedBody(a, hmac(a.accountId + ":" + a.deviceId, a.signingKey))),
                 200);
    }

    void faultsAndPushes() {
        RegionServer &dev = m_standin->dev();
        std::mutex lock;
        std::vector<PushMessage> seen;
        // The sink refers to the local lock and seen. The lock guards seen between the sink and
        // the checks, and the sink must be taken out before the two go out of scope.
        m_standin->setPushSink([&](const PushMessage &m) {
            std::lock_guard guard(lock);
            seen.push_back(m);
        });
        const Enrollment e = dev.service().addEnrollment();
        QByteArray body;
        QCOMPARE(curl(*m_standin, "POST", q(dev.baseUrl()) + "/enrollment",
                      "{\"code\":\"" + QByteArray::fromStdString(e.code) +
                          "\",\"clientToken\":\"tok\",\"service\":\"pushed\"}",
                      &body),
                 200);
        {
            std::lock_guard guard(lock);
            // The push has already been handed over when the enrollment call returns, so there is
            // no waiting here.
            QCOMPARE(int(seen.size()), 1);
            QCOMPARE(q(seen[0].clientToken), QStringLiteral("tok"));
            QCOMPARE(q(seen[0].frame["Data"]["Type"].get<std::string>()), QStringLiteral("Enroll"));
            QCOMPARE(q(seen[0].frame["Data"]["RequestId"].get<std::string>()), q(e.requestId));
        }
        m_standin->setPushSink({});

        Fault once;
        once.status = 502;
        once.body = "oops";
        once.contentType = "text/plain";
        // The fault is used up by one call: the next request to the same address gets 200 again.
        once.times = 1;
        dev.setFault("settings", once);
        QCOMPARE(curl(*m_standin, "GET", q(dev.baseUrl()) + "/settings?deviceId=x", QByteArray(), &body),
                 502);
        QCOMPARE(body, QByteArray("oops"));
        QCOMPARE(curl(*m_standin, "GET", q(dev.baseUrl()) + "/settings?deviceId=x"), 200);
        Fault drop;
        // Closes the connection without an answer, which the curl helper reports as 0.
        drop.drop = true;
        dev.setFault("settings", drop);
        QCOMPARE(curl(*m_standin, "GET", q(dev.baseUrl()) + "/settings?deviceId=x"), 0);
        dev.clearFaults();
        const auto calls = dev.calls("settings");
        // Failed, normal and dropped calls are all recorded, in the order 502, 200, 0. The count
        // also relies on no earlier test asking the dev region for its settings.
        QCOMPARE(int(calls.size()), 3);
        QCOMPARE(calls[0].status, 502);
        QCOMPARE(calls[2].status, 0);
        QCOMPARE(q(calls[0].target), QStringLiteral("/mobileapp/settings?deviceId=x"));
    }

    void consoleCommands() {
        Console console(*m_standin);
        const std::string banner = console.banner();
        // Whatever the environment holds must appear in the banner as an export line, so a
        // variable added later is covered without a change here.
        for (const auto &[name, value] : m_standin->environment())
            QVERIFY(banner.find("export " + name.toStdString() + "=" + value.toStdString()) !=
                    std::string::npos);
        const AccountInfo a = m_standin->ru().service().enrollDirect();
        // All the words after the account id form one message, spaces included. A result of 0 from
        // find means that the answer begins with the text.
        QVERIFY(console.execute("request " + a.accountId + " Вход на портал").find("Queued") == 0);
        // The newest request is the last one; earlier tests may have left others before it.
        QCOMPARE(q(m_standin->ru().service().pendingRequests().back().options.message),
                 QStringLiteral("Вход на портал"));
        console.execute("rotate " + a.accountId + " Pending");
        QCOMPARE(q(m_standin->ru().service().account(a.accountId)->status), QStringLiteral("Pending"));
        console.execute("status " + a.accountId + " Corrupted");
        QCOMPARE(q(m_standin->ru().service().account(a.accountId)->status), QStringLiteral("Corrupted"));
        console.execute("notify " + a.accountId + " off");
        QVERIFY(!m_standin->ru().service().account(a.accountId)->hasNotification);
        // The colours after the scope are read in order: the checks below find the first as the
        // background, "-" as no font colour and the third as the card colour, while nologo leaves
        // the logo name null.
        QCOMPARE(q(console.execute("brand ru " + a.scope + " FFFFFFFF - #112233 FF4082BC nologo")).left(12),
                 QStringLiteral("Branding set"));
        QByteArray body;
        curl(*m_standin, "GET", q(m_standin->ru().baseUrl()) + "/settings?deviceId=" + q(a.deviceId),
             QByteArray(), &body);
        const auto settings = nlohmann::json::parse(body.toStdString())["model"];
        QVERIFY(settings["customization"]["logoName"].is_null());
        // FFFFFFFF as an unsigned number; it would not fit a signed 32-bit integer.
        QVERIFY(settings["customization"]["colorTheme"]["backgroundColor"] == 4294967295u);
        QVERIFY(settings["customization"]["colorTheme"]["fontColor"].is_null());
        // Six digits after '#' get full opacity in front: 112233 becomes FF112233.
        QVERIFY(settings["customization"]["colorTheme"]["cardColor"] == 0xFF112233u);
        console.execute("unbrand ru " + a.scope);
        QVERIFY(console.execute("list").find(a.accountId) != std::string::npos);
        // Mistakes come back as text beginning with "Error:", and the console goes on taking
        // commands.
        QVERIFY(console.execute("request nobody").find("Error: no account nobody") == 0);
        QVERIFY(console.execute("brand ru s GG").find("Error:") == 0);
        QCOMPARE(console.execute("what"), Console::help());
        QVERIFY(!console.quitRequested());
        // quit merely sets a flag that the caller has to look at; the console object stays usable.
        console.execute("quit");
        QVERIFY(console.quitRequested());
    }

    void terminalQrScans() {
        const std::string link = m_standin->ru().service().addEnrollment().link;
        // A full circle: the link is drawn as characters, turned back into pixels and read by an
        // independent scanner, so a swapped half block or inverted colours would make it fail.
        QCOMPARE(zbarimg(imageOfTerminalQr(q(terminalQr(link)))), q(link));
    }

    void programServesAndTakesCommands() {
        QProcess program;
        program.start(QStringLiteral(QV_STANDIN_PROGRAM), QStringList());
        QVERIFY(program.waitForStarted());
        QByteArray out;
        // The prompt comes after the banner, so once "> " is seen the exports are complete. A
        // silence of ten seconds or the program's end also stops the loop.
        while (!out.contains("> ") && program.waitForReadyRead(10000))
            out += program.readAllStandardOutput();
        QVERIFY(out.contains("export QUORVANT_HOST_RU=127.0.0.1:"));
        // 18 is the length of "QUORVANT_EXTRA_CA=" and 17 below that of "QUORVANT_HOST_KZ="; the
        // value runs from there to the end of its line.
        const int at = out.indexOf("QUORVANT_EXTRA_CA=") + 18;
        const QString ca = QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at));
        const int hostAt = out.indexOf("QUORVANT_HOST_KZ=") + 17;
        const QString host = QString::fromUtf8(out.mid(hostAt, out.indexOf('\n', hostAt) - hostAt));
        const CliResult r = run("curl", {"-s", "--cacert", ca, "-o", "/dev/null", "-w", "%{http_code}",
                                         "https://" + host + "/mobileapp/accounts?deviceId=x"});
        QCOMPARE(r.out, QByteArray("200"));
        program.write("list\nquit\n");
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        // No enrollment was asked for, so the listed one is there from the start of the program.
        QVERIFY(program.readAllStandardOutput().contains("open enrollment quorvant://enroll?r="));
        // Its certificates went with it.
        QVERIFY(!QFile::exists(ca));
    }
};

// No display is needed: QImage, unlike QPixmap, works without a GUI application.
QTEST_GUILESS_MAIN(TestStandIn)
#include "tst_standin.moc"
