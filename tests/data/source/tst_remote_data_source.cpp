// RemoteDataSource against the stand-in service over real TLS: what goes on the wire, what comes
// back, and how every kind of failure reaches the caller.

#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/database.h"
#include "data/source/remote/remote_data_source.h"
#include "tools/standin/standin.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/clock.h"
#include "utils/support/errors.h"
#include "utils/support/signature.h"
#include "utils/support/tr.h"

#include <QTest>
#include <QTextCodec>

#include <memory>

// Needed for the flag column of clientTokenOnlyWhenFlagged_data, which must tell an absent value
// from a text.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace qv;
using namespace std::chrono_literals;
using standin::Fault;
using test::runTask;

namespace {

QString q(const std::string &s) {
    return QString::fromStdString(s);
}

// The text of whatever the task threw, or "" when it completed.
template <typename T> QString failureOf(QCoro::Task<T> task) {
    // The task's result is dropped. An exception that does not derive from std::exception passes
    // through to the test.
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Completion and any other exception both give false, so a failed check does not tell which of the
// two happened.
template <typename T> bool throwsTypeError(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const TypeError &) {
        return true;
    } catch (...) {
    }
    return false;
}

// Builds a canned answer that setFault puts in place of the service's own. The defaults make it an
// ordinary JSON success, so a case names a status or content type only when that is what it tests.
Fault body(std::string text, int status = 200, std::string contentType = "application/json; charset=utf-8") {
    Fault f;
    f.status = status;
    f.body = std::move(text);
    f.contentType = std::move(contentType);
    return f;
}

// Sets nothing but the delay. The service still handles the request, as
// removalFailuresPassUnchanged shows when the account disappears after the client has given up.
Fault held(std::chrono::milliseconds delay) {
    Fault f;
    f.delay = delay;
    return f;
}

// Stands for a connection that ends without an answer, as opposed to an answer that comes too
// late.
Fault dropped() {
    Fault f;
    f.drop = true;
    return f;
}

// Held answers run into a limit far below the usual test limit, so that the table stays quick.
struct ShortLimit {
    // Member initialisers run before the constructor body, so this holds the former limit before
    // the next line replaces it.
    std::chrono::milliseconds saved = RemoteDataSource::requestTimeout();
    ShortLimit() { RemoteDataSource::setRequestTimeout(300ms); }
    // Runs on every way out of a test method, including the early return of a failed QCOMPARE, so
    // the short limit can't leak into later cases.
    ~ShortLimit() { RemoteDataSource::setRequestTimeout(saved); }
};

// The settings that init erases. The three device entries match the tags "", "kz" and "dev" used
// when registering. Entries named after an account id are not listed and so outlive a case.
const QStringList kStorageKeys = {"ver",      "lang",       "ClientTokenUpdated", "androidPushClientToken",
                                  "deviceId", "deviceIdkz", "deviceIddev"};

} // namespace

class TestRemoteDataSource : public QObject {
    Q_OBJECT

    test::TempDataDirs m_dirs;
    // Lives for the whole run. init clears faults and recorded calls but not the accounts in the
    // service, so cases create their own and must not assume an empty service.
    std::unique_ptr<standin::StandIn> m_standin;
    // Points at the shared instance and is not owned; it is null until initTestCase has run.
    SecureKeyValueStorage *m_storage = nullptr;

    standin::RegionServer &ru() { return m_standin->ru(); }
    QString base(standin::RegionServer &r) { return q(r.baseUrl()); }
    // Signs with the key the service holds for this account, so passing an outdated copy of the
    // account gives an outdated signature.
    QString sign(const standin::AccountInfo &a, const QString &text) {
        return getHmacSHA256(text, q(a.signingKey));
    }
    // The signed text is account id, colon, device id, for example "acc-1:dev". The calls for
    // keys, confirmation, requests and removal all use it.
    QString signAccount(const standin::AccountInfo &a) {
        return sign(a, q(a.accountId) + ':' + q(a.deviceId));
    }
    std::optional<QString> stored(const QString &key) { return runTask(m_storage->read(key)); }
    // Writing nullopt erases the entry, and stored() then returns nullopt for it.
    void store(const QString &key, std::optional<QString> value) { runTask(m_storage->write(key, value)); }
    QList<Account> rows() { return runTask(DatabaseProvider::db().getAccounts()); }

private Q_SLOTS:
    // The environment is exported before the storage and the first RemoteDataSource are used, so
    // that what they take from it is already in place.
    void initTestCase() {
        m_standin = std::make_unique<standin::StandIn>();
        m_standin->exportEnvironment();
        m_storage = &SecureKeyValueStorage::instance();
        // Well above the 600 ms hold of heldWithinTheLimitIsAnswered, which must still be
        // answered.
        RemoteDataSource::setRequestTimeout(3000ms);
    }

    // Qt Test calls this before every test method and again before each data row, so rows can't
    // see each other's settings, database rows or faults.
    void init() {
        for (const QString &key : kStorageKeys)
            store(key, std::nullopt);
        // rows() returns its own list, so deleting from the database does not disturb the loop.
        // The id is dereferenced, so each row a case inserts must have one.
        for (const Account &a : rows())
            runTask(DatabaseProvider::db().deleteAccount(*a.accountId));
        // Calls left over from an earlier case would shift indexes such as calls("requests")[0]
        // and break the counts.
        for (const std::string &code : standin::StandIn::regionCodes()) {
            m_standin->region(code).clearFaults();
            m_standin->region(code).clearCalls();
        }
        // An empty function ends the fixed time that registerStoresKeysDeviceAndRow sets.
        clock::setOverride({});
    }

    // ---- the common frame ---------------------------------------------------------------------

    void bodiesAreCompactOrderedWithNulls_data() {
        QTest::addColumn<bool>("withSettings");
        QTest::newRow("no ver, no lang") << false;
        QTest::newRow("ver and lang stored") << true;
    }
    // Makes one call to each endpoint that sends a body, then compares the recorded texts whole. A
    // change in spacing, member order, null handling or escaping therefore fails here.
    void bodiesAreCompactOrderedWithNulls() {
        QFETCH(bool, withSettings);
        // Without stored settings the version is sent as null, but the language falls back to
        // "ru".
        const QString common = withSettings ? QStringLiteral(R"("appVersion":"1.4.1","lang":"en")")
                                            : QStringLiteral(R"("appVersion":null,"lang":"ru")");
        if (withSettings) {
            store("ver", QStringLiteral("1.4.1"));
            store("lang", QStringLiteral("en"));
        }
        // Creates the account inside the service, so no register call is recorded beyond the one
        // this case makes itself.
        const auto a = ru().service().enrollDirect();
        const QString id = q(a.accountId), dev = q(a.deviceId), s = signAccount(a);
        RemoteDataSource api;

        RegisterRequest r;
        r.requestId = QStringLiteral("rq");
        r.platform = QStringLiteral("android");
        r.deviceName = QStringLiteral("Фон \"X\"");
        // The service never offered "rq", so the answer is a refusal; the case needs only the body
        // that was sent.
        QVERIFY(!runTask(api.registerAccount(r, base(ru()), "ru", "")));
        runTask(
            api.sendRegisterCode(QStringLiteral("1"), std::nullopt, QStringLiteral("pushed"), base(ru())));
        runTask(api.getKeys(id, s, dev, base(ru())));
        runTask(api.confirmKeys(id, s, dev, base(ru())));
        runTask(api.getRequests(id, s, dev, base(ru())));
        // The device id and the signature are left unset on purpose and must appear as null.
        CallbackRequest cb;
        cb.requestId = QStringLiteral("r1");
        cb.accountId = id;
        cb.action = QStringLiteral("Approve");
        runTask(api.answerAuthRequest(cb, base(ru())));
        // Goes last, because it deletes the account that the calls before it name.
        runTask(api.removeAccount(id, s, dev, base(ru())));

        // Four endpoints send this same body. The common part is appended after arg() has run, so
        // it is not searched for place markers.
        const QString signedPart =
            QStringLiteral(R"({"AccountId":"%1","DeviceId":"%2","Sign":"%3",)").arg(id, dev, s) + common +
            '}';
        // The register body puts appVersion in the middle and lang at the end, so it can't use the
        // common tail and gets the two members separately.
        const QList<std::pair<std::string, QString>> expected = {
            {"register",
             QStringLiteral(R"({"requestId":"rq","platform":"android","platformVersion":null,)"
                            "%1,\"deviceName\":\"Фон \\\"X\\\"\",\"deviceId\":null,\"clientToken\":null,"
                            R"("service":null,%2})")
                 .arg(withSettings ? QStringLiteral(R"("appVersion":"1.4.1")")
                                   : QStringLiteral(R"("appVersion":null)"),
                      withSettings ? QStringLiteral(R"("lang":"en")") : QStringLiteral(R"("lang":"ru")"))},
            {"enrollment",
             QStringLiteral(R"({"code":"1","clientToken":null,"service":"pushed",)") + common + '}'},
            {"account", signedPart},
            {"confirm", signedPart},
            {"requests", signedPart},
            {"callback",
             QStringLiteral(R"({"RequestId":"r1","AccountId":"%1","DeviceId":null,"Action":"Approve",)"
                            R"("Sign":null,)")
                     .arg(id) +
                 common + '}'},
            {"remove", signedPart},
        };
        for (const auto &[endpoint, text] : expected) {
            const auto calls = ru().calls(endpoint);
            // Exactly one call must exist before the first is read; the message names the
            // endpoint, since the loop covers seven.
            QVERIFY2(calls.size() == 1, endpoint.c_str());
            QCOMPARE(QString::fromUtf8(calls[0].body.c_str()), text);
            const auto ct = calls[0].headers.find("Content-Type");
            QVERIFY(ct != calls[0].headers.end());
            QCOMPARE(q(ct->second), QStringLiteral("application/json; charset=utf-8"));
            // Removal is the one call here that does not use POST.
            QCOMPARE(q(calls[0].method),
                     endpoint == "remove" ? QStringLiteral("DELETE") : QStringLiteral("POST"));
        }
        // Removal goes to the base path itself, with the account named only in the body.
        QCOMPARE(q(ru().calls("remove")[0].target), QStringLiteral("/mobileapp"));
    }

    void getCallsCarryNoBodyAndNoCredentials() {
        store("ver", QStringLiteral("1.4.1"));
        const auto a = ru().service().enrollDirect();
        RemoteDataSource api;
        // A cookie set by the service must never come back.
        ru().setFault("accounts", [] {
            Fault f = body(R"({"success":true,"model":[]})");
            return f;
        }());
        runTask(api.getAccountsStatus(q(a.deviceId), base(ru())));
        runTask(api.getAccountsStatus(q(a.deviceId), base(ru())));
        runTask(api.getCustomerSettings(q(a.deviceId), std::nullopt, base(ru())));
        runTask(api.getCustomerSettings(q(a.deviceId), QStringLiteral("scope-main"), base(ru())));
        // The logo has a base address of its own, with the scope as the last part of the path.
        runTask(api.getLogo(q(ru().logoBaseUrl()) + QStringLiteral("/scope-main")));
        // Without a name, calls() covers all endpoints, so every call recorded in this case is
        // checked.
        for (const auto &call : ru().calls()) {
            QCOMPARE(q(call.method), QStringLiteral("GET"));
            QVERIFY(call.body.empty());
            QVERIFY(!call.headers.count("Content-Type"));
            QVERIFY(!call.headers.count("Authorization"));
            QVERIFY(!call.headers.count("Cookie"));
        }
        const auto settings = ru().calls("settings");
        // The scope id is added to the query only when one is given; the first call passed nullopt
        // and must not carry an empty scopeId.
        QCOMPARE(q(settings[0].target), QStringLiteral("/mobileapp/settings?deviceId=") + q(a.deviceId));
        QCOMPARE(q(settings[1].target), QStringLiteral("/mobileapp/settings?deviceId=") + q(a.deviceId) +
                                            QStringLiteral("&scopeId=scope-main"));
        QCOMPARE(q(ru().calls("accounts")[0].target),
                 QStringLiteral("/mobileapp/accounts?deviceId=") + q(a.deviceId));
    }

    // Only the exact text "true" counts as set; a different case, "false" and a missing entry all
    // mean that the token is not sent.
    void clientTokenOnlyWhenFlagged_data() {
        QTest::addColumn<std::optional<QString>>("flag");
        QTest::addColumn<bool>("sent");
        QTest::newRow("true") << std::optional<QString>(QStringLiteral("true")) << true;
        QTest::newRow("false") << std::optional<QString>(QStringLiteral("false")) << false;
        QTest::newRow("TRUE is not true") << std::optional<QString>(QStringLiteral("TRUE")) << false;
        QTest::newRow("absent") << std::optional<QString>() << false;
    }
    void clientTokenOnlyWhenFlagged() {
        QFETCH(std::optional<QString>, flag);
        QFETCH(bool, sent);
        // The token is stored for every row, so only the flag decides whether it is sent.
        store("androidPushClientToken", QStringLiteral("tok-1"));
        store("ClientTokenUpdated", flag);
        const auto a = ru().service().enrollDirect();
        RemoteDataSource api;
        QVERIFY(runTask(api.getRequests(q(a.accountId), signAccount(a), q(a.deviceId), base(ru()))));
        const Json sentBody = Json::parse(ru().calls("requests")[0].body);
        // Five members are usual: AccountId, DeviceId, Sign, appVersion and lang. The token makes
        // six.
        QCOMPARE(int(sentBody.size()), sent ? 6 : 5);
        if (sent) {
            // The token must come after the usual members, so the last one is looked at.
            QCOMPARE(std::prev(sentBody.end()).key(), std::string("ClientToken"));
            QCOMPARE(q(sentBody["ClientToken"].get<std::string>()), QStringLiteral("tok-1"));
            // The service has taken the token over for the device, which shows that it was read
            // and not merely sent.
            QCOMPARE(q(ru().service().device(a.deviceId)->clientToken.value_or("")), QStringLiteral("tok-1"));
        }
    }

    // ---- enrollment ---------------------------------------------------------------------------

    void registerStoresKeysDeviceAndRow_data() {
        // The tag is the suffix of the stored device id's name: "" gives "deviceId" and "kz" gives
        // "deviceIdkz". For the ru region the tag is empty although the region is not.
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("withSigningKey");
        QTest::addColumn<bool>("withCreationDate");
        QTest::newRow("ru, full answer") << "ru"
                                         << "" << true << true;
        QTest::newRow("kz, without signing key") << "kz"
                                                 << "kz" << false << true;
        QTest::newRow("dev, without creation date") << "dev"
                                                    << "dev" << true << false;
    }
    // Enrolls once through the real service and checks all that is left behind: the token flag,
    // the device id, the keys and the database row. It then enrolls a second account on the same
    // device.
    void registerStoresKeysDeviceAndRow() {
        QFETCH(QString, region);
        QFETCH(QString, tag);
        QFETCH(bool, withSigningKey);
        QFETCH(bool, withCreationDate);
        // Time is fixed, with 250 ms in it, so that lastRefresh and the fallback creation date can
        // be compared to the millisecond.
        const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 250), Qt::LocalTime);
        clock::setOverride([now] { return now; });
        // Set beforehand, so that the "false" found later must have been written by the
        // enrollment.
        store("ClientTokenUpdated", QStringLiteral("true"));
        auto &server = m_standin->region(region.toStdString());
        standin::EnrollmentOptions options;
        options.identity = "ivanov@example.ru";
        options.withSigningKey = withSigningKey;
        options.withCreationDate = withCreationDate;
        const auto offer = server.service().addEnrollment(options);

        RemoteDataSource api;
        RegisterRequest r;
        r.requestId = q(offer.requestId);
        QVERIFY(runTask(api.registerAccount(r, base(server), region, tag)));
        test::spin(50ms); // the key writes are started, not awaited

        const auto accounts = server.service().accounts();
        QCOMPARE(int(accounts.size()) >= 1, true);
        // The service keeps accounts from earlier cases, and the one just enrolled is the last.
        // The size check above keeps back() from reading an empty list.
        const auto &a = accounts.back();
        const QString id = q(a.accountId);
        QCOMPARE(stored("ClientTokenUpdated"), std::optional<QString>("false"));
        QCOMPARE(stored(QStringLiteral("deviceId") + tag), std::optional<QString>(q(a.deviceId)));
        // The signing key is stored under the bare account id, without a prefix.
        QCOMPARE(stored(id), std::optional<QString>(q(a.signingKey)));
        // When the answer has no signing key, the entry under the account id is still written, but
        // neither an otpKey nor a lastRefresh entry is.
        if (withSigningKey) {
            QCOMPARE(stored(QStringLiteral("otpKey") + id), std::optional<QString>(q(a.otpKey)));
            QCOMPARE(stored(QStringLiteral("lastRefresh") + id),
                     std::optional<QString>(QString::number(now.toMSecsSinceEpoch())));
        } else {
            QCOMPARE(stored(QStringLiteral("otpKey") + id), std::nullopt);
            QCOMPARE(stored(QStringLiteral("lastRefresh") + id), std::nullopt);
        }
        // From here on the name means this list and hides the stored() method, so checks on
        // storage entries have to stand above.
        const QList<Account> stored = rows();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].accountId, std::optional<QString>(id));
        // The row's key field holds the region code, not the tag: for the first data row it is
        // "ru" while the tag is empty.
        QCOMPARE(stored[0].key, std::optional<QString>(region));
        QCOMPARE(stored[0].identity, std::optional<QString>("ivanov@example.ru"));
        QCOMPARE(stored[0].deviceId, std::optional<QString>(q(a.deviceId)));
        // The service's date is compared as UTC text with milliseconds. When the answer has none,
        // the row takes the current time, here the fixed one.
        if (withCreationDate)
            QCOMPARE(stored[0].creationDate->toUTC().toString(Qt::ISODateWithMs), q(a.creationDate));
        else
            QCOMPARE(stored[0].creationDate->toMSecsSinceEpoch(), now.toMSecsSinceEpoch());

        // The same device enrolls a second account in the region with the identifier it holds.
        const auto second = server.service().addEnrollment();
        r.requestId = q(second.requestId);
        // Sending the known device id makes the service attach the new account to that device, so
        // both accounts end up with the same one.
        r.deviceId = stored[0].deviceId;
        QVERIFY(runTask(api.registerAccount(r, base(server), region, tag)));
        QCOMPARE(server.service().accounts().back().deviceId, a.deviceId);
    }

    // Each refusal must return false and leave no row, no key and no change to the token flag
    // behind.
    void registerRefusals() {
        RemoteDataSource api;
        RegisterRequest r;
        r.requestId = QStringLiteral("unknown");
        QVERIFY(!runTask(api.registerAccount(r, base(ru()), "ru", "")));
        // `success` of /register is read with exact case: "Success" is no acceptance.
        ru().setFault("register",
                      body(R"({"Success":true,"model":{"accountId":"x","key":"k","deviceId":"d"}})"));
        QVERIFY(!runTask(api.registerAccount(r, base(ru()), "ru", "")));
        // Status 201 alone causes this refusal. The missing deviceId does not, since
        // registerWithoutDeviceIdKeepsTheRegionsIdentifier shows such a model being accepted.
        ru().setFault("register", body(R"({"success":true,"model":{"accountId":"x","key":"k"}})", 201));
        QVERIFY(!runTask(api.registerAccount(r, base(ru()), "ru", "")));
        QCOMPARE(rows().size(), 0);
        QCOMPARE(stored("ClientTokenUpdated"), std::nullopt);
        QCOMPARE(stored("x"), std::nullopt);

        // Accepted without a model: a type error, after the token flag was already cleared.
        ru().setFault("register", body(R"({"success":true})"));
        QVERIFY(throwsTypeError(api.registerAccount(r, base(ru()), "ru", "")));
        // The flag is cleared once success is read and before the model is, so it stays "false"
        // although the enrollment failed.
        QCOMPARE(stored("ClientTokenUpdated"), std::optional<QString>("false"));
    }

    // An answer without deviceId must not erase the identifier already stored for the region,
    // which its other accounts may still use.
    void registerWithoutDeviceIdKeepsTheRegionsIdentifier() {
        store("deviceIdkz", QStringLiteral("kept-device"));
        m_standin->kz().setFault(
            "register",
            body(
                R"({"success":true,"model":{"accountId":"acc-9","key":"JBSWY3DPEHPK3PXP","signingKey":"c2s="}})"));
        RemoteDataSource api;
        RegisterRequest r;
        r.requestId = QStringLiteral("whatever");
        QVERIFY(runTask(api.registerAccount(r, base(m_standin->kz()), "kz", "kz")));
        // Gives the key writes time to finish, as in registerStoresKeysDeviceAndRow.
        test::spin(50ms);
        QCOMPARE(stored("deviceIdkz"), std::optional<QString>("kept-device"));
        // The model has both "key" and "signingKey"; the signing key is the one stored under the
        // account id.
        QCOMPARE(stored("acc-9"), std::optional<QString>("c2s="));
    }

    // Inserting an equal record again changes nothing. A record with the same account id but
    // another date replaces the old row instead of adding a second one.
    void insertDataSkipsEqualRecords() {
        RemoteDataSource api;
        Account a;
        a.accountId = QStringLiteral("acc-1");
        a.key = QStringLiteral("ru");
        a.creationDate = QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC);
        runTask(api.insertData(a));
        runTask(api.insertData(a));
        QCOMPARE(rows().size(), 1);
        a.creationDate = a.creationDate->addSecs(60);
        runTask(api.insertData(a));
        const auto after = rows();
        QCOMPARE(after.size(), 1);
        // Comparing whole records also checks that the date comes back from the database as UTC,
        // because equality tells UTC from other specs.
        QCOMPARE(after[0], a);
    }

    // Runs an accepted and a refused code through the real service first, then canned answers for
    // the error paths.
    void sendRegisterCode() {
        RemoteDataSource api;
        const auto offer = ru().service().addEnrollment();
        const auto ok = runTask(api.sendRegisterCode(q(offer.code), QStringLiteral("push-tok"),
                                                     QStringLiteral("pushed"), base(ru())));
        QCOMPARE(ok.success, std::optional<bool>(true));
        QCOMPARE(ok.message, std::optional<QString>(QStringLiteral("Код принят, подтвердите подключение")));
        // The service tells the device the enrollment request id through its push token.
        const auto pushes = ru().service().pushes();
        // init does not reset the service's pushes, so a case placed before this one that causes a
        // push on ru could change the count.
        QCOMPARE(int(pushes.size()), 1);
        QCOMPARE(q(pushes[0].clientToken), QStringLiteral("push-tok"));
        QCOMPARE(q(pushes[0].frame["Data"]["RequestId"].get<std::string>()), q(offer.requestId));

        const auto refused =
            runTask(api.sendRegisterCode(QStringLiteral("00000000"), std::nullopt, std::nullopt, base(ru())));
        // An unknown code is an ordinary answer with success false, not an exception.
        QCOMPARE(refused.success, std::optional<bool>(false));

        // Another status: the body's success, and the app's own error text.
        ru().setFault("enrollment", body(R"({"SUCCESS":false,"Message":"server text"})", 500));
        const auto failed =
            runTask(api.sendRegisterCode(QStringLiteral("1"), std::nullopt, std::nullopt, base(ru())));
        QCOMPARE(failed.success, std::optional<bool>(false));
        QCOMPARE(failed.message, std::optional<QString>(qv::tr("main.error")));

        // The body is not JSON, so it ends as a network failure and not as a model with the app's
        // error text.
        ru().setFault("enrollment", body("<html>Bad gateway</html>", 502, "text/html"));
        QCOMPARE(failureOf(api.sendRegisterCode(QStringLiteral("1"), std::nullopt, std::nullopt, base(ru()))),
                 QStringLiteral("Network Exception"));
        // Valid JSON that is not an object is a type error even with an error status; it is not
        // turned into a network failure.
        ru().setFault("enrollment", body("[true]", 400));
        QVERIFY(throwsTypeError(
            api.sendRegisterCode(QStringLiteral("1"), std::nullopt, std::nullopt, base(ru()))));
        // With status 200 too, success must be a real boolean.
        ru().setFault("enrollment", body(R"({"success":"yes"})"));
        QVERIFY(throwsTypeError(
            api.sendRegisterCode(QStringLiteral("1"), std::nullopt, std::nullopt, base(ru()))));
    }

    // ---- keys ---------------------------------------------------------------------------------

    void rotationIsSignedOldThenNew() {
        // Not const, because the account is read again after the rotation; until then it holds the
        // old keys.
        auto a = ru().service().enrollDirect();
        const QString id = q(a.accountId), dev = q(a.deviceId);
        RemoteDataSource api;
        // Nothing ordered: the service hands back the keys the phone should hold.
        auto keys = runTask(api.getKeys(id, signAccount(a), dev, base(ru())));
        QVERIFY(keys);
        QCOMPARE(keys->signingKey, std::optional<QString>(q(a.signingKey)));

        ru().service().orderRotation(a.accountId);
        // Replacing the first four characters keeps the length but spoils the signature, and the
        // refusal shows up as no keys.
        QCOMPARE(runTask(api.getKeys(id, QStringLiteral("AAAA") + signAccount(a).mid(4), dev, base(ru()))),
                 std::nullopt);
        keys = runTask(api.getKeys(id, signAccount(a), dev, base(ru())));
        QVERIFY(keys && keys->signingKey && keys->otpKey);
        // The new key is handed out while the old one is still in force, so the two must differ.
        QVERIFY(*keys->signingKey != q(a.signingKey));
        // Confirming with the old key is refused; with the new one the account is active again.
        QVERIFY(!runTask(api.confirmKeys(id, signAccount(a), dev, base(ru()))));
        // The text is the same as in signAccount; only the key changes.
        const QString newSign = getHmacSHA256(id + ':' + dev, *keys->signingKey);
        QVERIFY(runTask(api.confirmKeys(id, newSign, dev, base(ru()))));
        // The earlier copy does not follow the service, so the account is fetched anew to see the
        // confirmed keys.
        a = *ru().service().account(a.accountId);
        QCOMPARE(q(a.status), QStringLiteral("Active"));
        QCOMPARE(q(a.signingKey), *keys->signingKey);
        QCOMPARE(q(a.otpKey), *keys->otpKey);
        // From now on the old key opens nothing.
        QCOMPARE(runTask(api.getRequests(id, QString(), dev, base(ru()))), std::nullopt);
    }

    // The letters passed as id, signature and device are arbitrary, because the canned answers do
    // not depend on them.
    void keysReadWithoutRegardToCase() {
        RemoteDataSource api;
        ru().setFault("account", body(R"({"Success":true,"MODEL":{"OtpKey":"o","signingkey":null}})"));
        const auto keys = runTask(api.getKeys("a", "s", "d", base(ru())));
        QVERIFY(keys);
        QCOMPARE(keys->otpKey, std::optional<QString>("o"));
        // A null key is absent in the result, but the result itself is still there.
        QCOMPARE(keys->signingKey, std::nullopt);
        // Without success the model is not used, even though it holds a key.
        ru().setFault("account", body(R"({"success":false,"model":{"otpKey":"o"}})"));
        QCOMPARE(runTask(api.getKeys("a", "s", "d", base(ru()))), std::nullopt);
        ru().setFault("account", body(R"({"success":true,"model":"no"})"));
        QVERIFY(throwsTypeError(api.getKeys("a", "s", "d", base(ru()))));
        ru().setFault("confirm", body(R"({"sUccess":true})"));
        QVERIFY(runTask(api.confirmKeys("a", "s", "d", base(ru()))));
        // Here a success of the wrong type simply means not confirmed; sendRegisterCode throws a
        // type error for the same mistake.
        ru().setFault("confirm", body(R"({"success":"true"})"));
        QVERIFY(!runTask(api.confirmKeys("a", "s", "d", base(ru()))));
    }

    // Covers three ways to remove: accepted by the service, local only, and refused by the
    // service. The row is gone after each.
    void removeAccount() {
        RemoteDataSource api;
        const auto a = ru().service().enrollDirect();
        Account row;
        row.accountId = q(a.accountId);
        row.key = QStringLiteral("ru");
        row.deviceId = q(a.deviceId);
        runTask(api.insertData(row));
        runTask(api.removeAccount(q(a.accountId), signAccount(a), q(a.deviceId), base(ru())));
        QVERIFY(!ru().service().account(a.accountId));
        QCOMPARE(rows().size(), 0);

        // An empty signature (external account, or no key) only deletes the row.
        row.accountId = QStringLiteral("ext");
        row.key = QStringLiteral("otpauth");
        runTask(api.insertData(row));
        // No request is made, so the base address may be empty and the device id absent.
        runTask(api.removeAccount(QStringLiteral("ext"), QString(), std::nullopt, QString()));
        QCOMPARE(rows().size(), 0);
        // The one recorded call is that of the first removal.
        QCOMPARE(ru().calls("remove").size(), size_t(1));

        // The answer is ignored whatever its status: a refused signature still removes the row.
        const auto b = ru().service().enrollDirect();
        row.accountId = q(b.accountId);
        row.key = QStringLiteral("ru");
        runTask(api.insertData(row));
        runTask(api.removeAccount(q(b.accountId), QStringLiteral("bad"), q(b.deviceId), base(ru())));
        // The body shows that the bad signature was really sent, so the 403 below is the answer to
        // it.
        QCOMPARE(q(ru().calls("remove").back().body).contains("\"Sign\":\"bad\""), true);
        QCOMPARE(ru().calls("remove").back().status, 403);
        QCOMPARE(rows().size(), 0);
    }

    // ---- statuses and requests ----------------------------------------------------------------

    void accountsStatus() {
        RemoteDataSource api;
        const auto a = ru().service().enrollDirect();
        // The second argument puts this account on the first one's device, so one query returns
        // both.
        const auto b = ru().service().enrollDirect({}, a.deviceId);
        ru().service().setStatus(b.accountId, "Outdated");
        ru().service().setHasNotification(b.accountId, false);
        const auto map = runTask(api.getAccountsStatus(q(a.deviceId), base(ru())));
        QVERIFY(map && map->is_object());
        QCOMPARE(int(map->size()), 2);
        // The result is keyed by account id and keeps the order of the service's list.
        QCOMPARE(map->begin().key(), a.accountId);
        const Json &sb = (*map)[b.accountId];
        // uncGet finds a member whatever its case and gives a pointer into the JSON; the names in
        // the map keep the spelling the service used.
        QCOMPARE(uncGet(sb, "STATUS")->get<std::string>(), std::string("Outdated"));
        QCOMPARE(uncGet(sb, "hasnotification")->get<bool>(), false);

        ru().setFault("accounts", body(R"({"Success":true,"model":[{"id":"x","status":"Active"},{"Id":"y"},)"
                                       R"({"id":"x","status":"Inactive"}]})"));
        const auto dup = runTask(api.getAccountsStatus("d", base(ru())));
        // The id occurs twice: the later element replaces the value but keeps the first position,
        // so x comes before y. "Id" is accepted as the id too, and elements are passed on
        // unchanged.
        QCOMPARE(dup->dump(), std::string(R"({"x":{"id":"x","status":"Inactive"},"y":{"Id":"y"}})"));

        ru().setFault("accounts", body(R"({"success":false,"model":[]})"));
        QCOMPARE(runTask(api.getAccountsStatus("d", base(ru()))), std::nullopt);
        // The status counts before the body: a 404 gives no result even though the body reports
        // success.
        ru().setFault("accounts", body(R"({"success":true,"model":[]})", 404));
        QCOMPARE(runTask(api.getAccountsStatus("d", base(ru()))), std::nullopt);
        // Every failure, a wrongly typed element included, is a network failure here.
        for (const char *bad : {R"({"success":true,"model":[{"id":5}]})", R"({"success":true,"n":1E99999})",
                                R"({"success":true,"model":{}})", R"({"success":true,"model":[1]})", "{"}) {
            ru().setFault("accounts", body(bad));
            // This differs from getRequests, where a wrongly typed element reaches the caller as a
            // TypeError.
            QCOMPARE(failureOf(api.getAccountsStatus("d", base(ru()))), QStringLiteral("Network Exception"));
        }
    }

    // Tells three results apart: an empty list when nothing waits, no list when the service
    // refuses, and a list with one marker element when the account is gone.
    void requests() {
        RemoteDataSource api;
        const auto a = ru().service().enrollDirect();
        const QString id = q(a.accountId), dev = q(a.deviceId);
        auto none = runTask(api.getRequests(id, signAccount(a), dev, base(ru())));
        QVERIFY(none && none->isEmpty());

        standin::SignInOptions options;
        options.message = "Вход в систему «Банк»";
        options.allAccounts = {"x", "y"};
        const QString rid = q(ru().service().queueSignIn(a.accountId, options));
        const auto list = runTask(api.getRequests(id, signAccount(a), dev, base(ru())));
        QVERIFY(list && list->size() == 1);
        const AccountRequest &r = list->first();
        QCOMPARE(r.requestId, std::optional<QString>(rid));
        QCOMPARE(r.accountId, std::optional<QString>(id));
        QCOMPARE(r.message, std::optional<QString>(QStringLiteral("Вход в систему «Банк»")));
        QCOMPARE(r.title, std::optional<QString>("Sign-in"));
        // Values from 81 to 90 pass, which leaves room for the time between queueing and
        // answering.
        QVERIFY(r.ttl && *r.ttl > 80 && *r.ttl <= 90);
        QCOMPARE(r.allAccounts, QStringList({"x", "y"}));

        // A wrong signature is refused (no result); an account the service forgot answers 410.
        QCOMPARE(runTask(api.getRequests(id, sign(a, id + ":other"), dev, base(ru()))), std::nullopt);
        ru().service().forgetAccount(a.accountId);
        const auto dead = runTask(api.getRequests(id, signAccount(a), dev, base(ru())));
        QVERIFY(dead && dead->size() == 1);
        // Status 410 becomes a single element with the account id "dead" and no request id;
        // callers have to test for it before treating the list as requests.
        QCOMPARE(dead->first().accountId, std::optional<QString>("dead"));
        QCOMPARE(dead->first().requestId, std::nullopt);
        // The marker comes from the status alone, so a body that is not JSON does no harm.
        ru().setFault("requests", body("not even json", 410, "text/plain"));
        QCOMPARE(runTask(api.getRequests(id, "s", dev, base(ru())))->first().accountId,
                 std::optional<QString>("dead"));
    }

    // Two rules meet in one answer: success is matched in any case, the rest in the exact case
    // only.
    void requestsSuccessAnyCaseModelExactCase() {
        RemoteDataSource api;
        ru().setFault("requests", body(R"({"SUCCESS":true,"model":[{"requestId":"r","ttl":null}]})"));
        const auto list = runTask(api.getRequests("a", "s", "d", base(ru())));
        QVERIFY(list && list->size() == 1);
        QCOMPARE(list->first().requestId, std::optional<QString>("r"));
        QCOMPARE(list->first().ttl, std::nullopt);
        // The list and its elements are read with the service's exact spelling.
        ru().setFault("requests", body(R"({"success":true,"Model":[]})"));
        QVERIFY(throwsTypeError(api.getRequests("a", "s", "d", base(ru()))));
        ru().setFault("requests", body(R"({"success":true,"model":[{"RequestId":"r"}]})"));
        // A wrongly spelled member is treated as unknown, so the element is kept with no request
        // id and nothing is thrown.
        QCOMPARE(runTask(api.getRequests("a", "s", "d", base(ru())))->first().requestId, std::nullopt);
        // A correctly spelled member of the wrong type does throw, and so does an element that is
        // not an object.
        ru().setFault("requests", body(R"({"success":true,"model":[{"requestId":7}]})"));
        QVERIFY(throwsTypeError(api.getRequests("a", "s", "d", base(ru()))));
        ru().setFault("requests", body(R"({"success":true,"model":["r"]})"));
        QVERIFY(throwsTypeError(api.getRequests("a", "s", "d", base(ru()))));
        ru().setFault("requests", body(R"({"success":false,"model":[]})"));
        QCOMPARE(runTask(api.getRequests("a", "s", "d", base(ru()))), std::nullopt);
    }

    // Answers three requests, two with the account's key and one with a foreign key, and checks
    // the service's own record of them.
    void answersAreVerifiedAndRecorded() {
        store("ver", QStringLiteral("1.4.1"));
        RemoteDataSource api;
        const auto a = ru().service().enrollDirect();
        const QString id = q(a.accountId), dev = q(a.deviceId);
        const QString approveId = q(ru().service().queueSignIn(a.accountId));
        const QString rejectId = q(ru().service().queueSignIn(a.accountId));
        const QString forgedId = q(ru().service().queueSignIn(a.accountId));
        // Decisions from earlier cases stay in the service, so their number is kept and that many
        // are cut off the front below.
        const auto before = ru().service().decisions().size();

        auto answer = [&](const QString &rid, const QString &action, const QString &key) {
            CallbackRequest cb;
            cb.requestId = rid;
            cb.accountId = id;
            cb.deviceId = dev;
            cb.action = action;
            // The signed text is action, request id, account id and device id joined by colons.
            // The action is part of it, so a signature for Reject does not fit Approve.
            cb.sign = getHmacSHA256(action + ':' + rid + ':' + id + ':' + dev, key);
            runTask(api.answerAuthRequest(cb, base(ru())));
        };
        answer(approveId, "Approve", q(a.signingKey));
        answer(rejectId, "Reject", q(a.signingKey));
        // A random key of 32 bytes in base64 looks like a real one but does not belong to the
        // account.
        answer(forgedId, "Approve", q(standin::crypto::base64(standin::crypto::randomBytes(32))));

        auto decisions = ru().service().decisions();
        decisions.erase(decisions.begin(), decisions.begin() + long(before));
        QCOMPARE(int(decisions.size()), 3);
        QCOMPARE(q(decisions[0].action), QStringLiteral("Approve"));
        QVERIFY(decisions[0].signatureValid && decisions[0].accepted);
        QCOMPARE(q(decisions[1].action), QStringLiteral("Reject"));
        QVERIFY(decisions[1].signatureValid && decisions[1].accepted);
        // The service records the forged answer but does not accept it.
        QVERIFY(!decisions[2].signatureValid && !decisions[2].accepted);
        const auto pending = ru().service().pendingRequests();
        // Only the request with the forged answer is still waiting. The filter by account leaves
        // out requests that other cases queued.
        QCOMPARE(std::count_if(pending.begin(), pending.end(),
                               [&](const auto &r) { return r.accountId == a.accountId; }),
                 1);
        const Json sent = Json::parse(ru().calls("callback")[0].body);
        // The version and the language are filled in by the client, since the request record did
        // not set them; "ru" is the fallback because init erased lang.
        QCOMPARE(sent["appVersion"].get<std::string>(), std::string("1.4.1"));
        QCOMPARE(sent["lang"].get<std::string>(), std::string("ru"));
    }

    // ---- branding -----------------------------------------------------------------------------

    void customerSettingsAndLogo() {
        RemoteDataSource api;
        const auto a = ru().service().enrollDirect();
        const QString dev = q(a.deviceId);
        auto settings = runTask(api.getCustomerSettings(dev, std::nullopt, base(ru())));
        QVERIFY(settings && settings->is_object());
        QVERIFY((*settings)["customization"].is_null());

        standin::Customization c;
        // The value is larger than a signed 32-bit integer can hold, so it is read back as an
        // unsigned 64-bit one.
        c.colorTheme->iconColor = 4282417852u;
        ru().service().setCustomization(a.scope, c);
        settings = runTask(api.getCustomerSettings(dev, q(a.scope), base(ru())));
        QVERIFY(settings);
        QCOMPARE(uncGet(*settings, "ScopeId")->get<std::string>(), a.scope);
        // The pointer leads into settings and is valid only until settings is assigned again
        // further down.
        const Json *theme = uncGet(*uncGet(*settings, "customization"), "colortheme");
        QCOMPARE(uncGet(*theme, "iconColor")->get<std::uint64_t>(), std::uint64_t(4282417852u));

        const auto logo = runTask(api.getLogo(q(ru().logoBaseUrl()) + '/' + q(a.scope)));
        // A PNG file starts with these four bytes. The escape ends before P, which is not a hex
        // digit.
        QVERIFY(logo && logo->startsWith("\x89PNG"));
        QCOMPARE(runTask(api.getLogo(q(ru().logoBaseUrl()) + QStringLiteral("/nobody"))), std::nullopt);
        ru().setFault("logo", body("", 200, "image/png"));
        const auto empty = runTask(api.getLogo(q(ru().logoBaseUrl()) + '/' + q(a.scope)));
        // An empty logo with status 200 is an answer and stays distinct from nullopt, which the
        // unknown scope gives.
        QVERIFY(empty && empty->isEmpty());

        // Answered without success: an empty map, not "no answer".
        settings =
            runTask(api.getCustomerSettings(QStringLiteral("unknown-device"), std::nullopt, base(ru())));
        QVERIFY(settings && settings->is_object() && settings->empty());
        ru().setFault("settings", body(R"({"success":true})"));
        settings = runTask(api.getCustomerSettings(dev, std::nullopt, base(ru())));
        QVERIFY(settings && settings->is_null());
        // Any model in the body is passed over, because 204 is not the status the client accepts
        // here.
        ru().setFault("settings", body(R"({"success":true,"model":{}})", 204));
        QCOMPARE(runTask(api.getCustomerSettings(dev, std::nullopt, base(ru()))), std::nullopt);
        ru().setFault("settings", body(R"({"success":true,"model":[1]})"));
        QVERIFY(throwsTypeError(api.getCustomerSettings(dev, std::nullopt, base(ru()))));
    }

    // ---- failures -----------------------------------------------------------------------------

    void failuresBecomeNetworkException_data() {
        // Nine endpoints are held and dropped, and seven of them also get the two bad bodies,
        // which makes 32 rows. Removal is left out, because its failures are passed on unchanged
        // and have a case of their own.
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("kind"); // 0 held past the limit, 1 dropped, 2 malformed JSON, 3 huge number
        for (const char *e : {"register", "enrollment", "account", "confirm", "accounts", "requests",
                              "callback", "settings", "logo"}) {
            QTest::addRow("%s held", e) << e << 0;
            QTest::addRow("%s dropped", e) << e << 1;
            // Wrapping the name in QByteArray compares the text; comparing the plain pointers
            // would not.
            if (QByteArray(e) != "logo" && QByteArray(e) != "callback") {
                QTest::addRow("%s malformed", e) << e << 2;
                QTest::addRow("%s number overflow", e) << e << 3;
            }
        }
    }
    // Whatever goes wrong on the way, the caller must see the same text, so that it has one
    // failure to handle.
    void failuresBecomeNetworkException() {
        QFETCH(QString, endpoint);
        QFETCH(int, kind);
        // The hold of 1000 ms must exceed this limit of 300 ms; with the usual 3000 ms the held
        // rows would be answered.
        ShortLimit limit;
        // Kind 2 breaks off after "model":, so it is no complete JSON. Kind 3 is complete, but its
        // number does not fit a double.
        Fault f = kind == 0   ? held(1000ms)
                  : kind == 1 ? dropped()
                  : kind == 2 ? body(R"({"success":true,"model":)")
                              : body(R"({"success":true,"model":[],"n":1E99999})");
        ru().setFault(endpoint.toStdString(), f);
        RemoteDataSource api;
        const QString b = base(ru());
        QString failure;
        // Both records stay empty, since the fault decides the outcome whatever the request says.
        RegisterRequest r;
        CallbackRequest cb;
        if (endpoint == "register")
            failure = failureOf(api.registerAccount(r, b, "ru", ""));
        else if (endpoint == "enrollment")
            failure = failureOf(api.sendRegisterCode("1", std::nullopt, std::nullopt, b));
        else if (endpoint == "account")
            failure = failureOf(api.getKeys("a", "s", "d", b));
        else if (endpoint == "confirm")
            failure = failureOf(api.confirmKeys("a", "s", "d", b));
        else if (endpoint == "accounts")
            failure = failureOf(api.getAccountsStatus("d", b));
        else if (endpoint == "requests")
            failure = failureOf(api.getRequests("a", "s", "d", b));
        else if (endpoint == "callback")
            failure = failureOf(api.answerAuthRequest(cb, b));
        else if (endpoint == "settings")
            failure = failureOf(api.getCustomerSettings("d", std::nullopt, b));
        else
            failure = failureOf(api.getLogo(q(ru().logoBaseUrl()) + QStringLiteral("/x")));
        QCOMPARE(failure, QStringLiteral("Network Exception"));
    }

    // Unlike the other calls, removal lets the original error through, and the row stays so that
    // the removal can be tried again.
    void removalFailuresPassUnchanged() {
        ShortLimit limit;
        RemoteDataSource api;
        const auto a = ru().service().enrollDirect();
        Account row;
        row.accountId = q(a.accountId);
        runTask(api.insertData(row));
        // Held for 1000 ms against a limit of 300 ms, so the client gives up first and reports its
        // own timeout text.
        ru().setFault("remove", held(1000ms));
        QCOMPARE(failureOf(api.removeAccount(q(a.accountId), signAccount(a), q(a.deviceId), base(ru()))),
                 QStringLiteral("Timeout Exception"));
        ru().setFault("remove", dropped());
        // This variable hides the dropped() helper from here on, so the fault has to be set before
        // it.
        const QString dropped =
            failureOf(api.removeAccount(q(a.accountId), signAccount(a), q(a.deviceId), base(ru())));
        QVERIFY(!dropped.isEmpty());
        // The exact text depends on the network layer, so only its being different from the common
        // one is checked.
        QVERIFY(dropped != QStringLiteral("Network Exception"));
        // Neither failed attempt may delete the row.
        QCOMPARE(rows().size(), 1);
        // The held request was not cancelled: the service still got it and removed the account.
        QTRY_VERIFY_WITH_TIMEOUT(!ru().service().account(a.accountId), 5000);
    }

    void unreachableOrUntrustedPeer() {
        RemoteDataSource api;
        // A port nobody listens on.
        QCOMPARE(failureOf(api.getRequests("a", "s", "d", QStringLiteral("https://127.0.0.1:1/mobileapp"))),
                 QStringLiteral("Network Exception"));
        // A service whose certificate chains to a CA nobody trusts: verification stays on.
        standin::Certificates foreign;
        // Has certificates of its own, and exportEnvironment is not called on it, so the client
        // has no reason to accept its authority.
        standin::StandIn impostor(foreign);
        QCOMPARE(failureOf(api.getAccountsStatus("d", q(impostor.ru().baseUrl()))),
                 QStringLiteral("Network Exception"));
        QCOMPARE(failureOf(api.getLogo(q(impostor.ru().logoBaseUrl()) + QStringLiteral("/x"))),
                 QStringLiteral("Network Exception"));
        // The connection ended before a request was sent, so no account data reached the other
        // side.
        QVERIFY(impostor.ru().calls().empty());
        const QString removal =
            failureOf(api.removeAccount("a", "s", QStringLiteral("d"), q(impostor.ru().baseUrl())));
        // A rejected certificate follows the same rule as in removalFailuresPassUnchanged.
        QVERIFY(!removal.isEmpty() && removal != QStringLiteral("Network Exception"));
    }

    // The hold of 600 ms lies between the short limit of 300 ms and the usual 3000 ms. The case
    // would therefore also fail if ShortLimit had not restored the limit.
    void heldWithinTheLimitIsAnswered() {
        RemoteDataSource api;
        ru().setFault("settings", [] {
            Fault f = body(R"({"success":false})");
            f.delay = 600ms;
            return f;
        }());
        const auto settings = runTask(api.getCustomerSettings("d", std::nullopt, base(ru())));
        // The canned body has no success, which getCustomerSettings returns as an empty object; a
        // timeout would have thrown instead.
        QVERIFY(settings && settings->empty());
    }

    // ---- charset ------------------------------------------------------------------------------

    void answerCharset_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("message");
        const QString russian = QStringLiteral("Код принят");
        // The same UTF-8 bytes serve several rows, so only the content type decides how they are
        // read.
        const QByteArray utf8 = "{\"success\":true,\"message\":\"" + russian.toUtf8() + "\"}";
        QTest::newRow("json without charset is UTF-8") << utf8 << "application/json" << russian;
        QTest::newRow("+json without charset is UTF-8") << utf8 << "application/problem+json" << russian;
        // The parameter name is matched in any case, and the quotes are not part of the charset's
        // name.
        QTest::newRow("charset named, quoted") << utf8 << "application/json; Charset=\"UTF-8\"" << russian;
        // In this charset each Cyrillic letter is one byte, so the message takes 10 bytes instead
        // of the 19 it has in UTF-8.
        QTest::newRow("windows-1251 named")
            << QByteArray("{\"success\":true,\"message\":\"") +
                   QTextCodec::codecForName("windows-1251")->fromUnicode(russian) + "\"}"
            << "application/json; charset=windows-1251" << russian;
        // Other media types without a charset keep ISO-8859-1: each UTF-8 byte becomes a character.
        QTest::newRow("text without charset is Latin-1")
            << utf8 << "text/plain" << QString::fromLatin1(russian.toUtf8());
    }
    void answerCharset() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, contentType);
        QFETCH(QString, message);
        // The bytes go out as they are, without conversion, so the client alone decides how to
        // decode them.
        ru().setFault("enrollment", body(bytes.toStdString(), 200, contentType.toStdString()));
        RemoteDataSource api;
        const auto model = runTask(api.sendRegisterCode("1", std::nullopt, std::nullopt, base(ru())));
        QCOMPARE(model.message, std::optional<QString>(message));
    }

    // The first answer holds bytes that can't occur in UTF-8. The second is plain ASCII, yet an
    // unknown charset is a failure rather than a reason to guess.
    void undecodableAnswers() {
        RemoteDataSource api;
        for (const auto &[bytes, type] : std::vector<std::pair<std::string, std::string>>{
                 {"{\"success\":true,\"message\":\"\xff\xfe\"}", "application/json"},
                 {R"({"success":true})", "application/json; charset=x-no-such-charset"}}) {
            ru().setFault("enrollment", body(bytes, 200, type));
            QCOMPARE(failureOf(api.sendRegisterCode("1", std::nullopt, std::nullopt, base(ru()))),
                     QStringLiteral("Network Exception"));
        }
    }
};

// Runs with a core application and no display, which is enough for the event loop that the tasks
// and timers need.
QTEST_GUILESS_MAIN(TestRemoteDataSource)
#include "tst_remote_data_source.moc"
