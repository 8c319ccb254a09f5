// The records of the sign-in and enrollment endpoints and their JSON forms.

#include "data/models/account_request.h"
#include "data/models/callback_request.h"
#include "data/models/register_code_status_model.h"
#include "data/models/register_request.h"
#include "ui/utils/parser.h"
#include "utils/support/errors.h"

#include <QTest>

using namespace qv;

// These types serve as columns in registerCodeStatus_data, and each needs its own declaration at
// global scope.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// How a reader ended: with a value, with a TypeError for a wrong JSON type, or with a
// FormatException for unreadable text.
enum class Outcome { Ok, Type, Format };

// Turns the two expected exceptions into values, so that a table row can name its result. Anything
// else thrown passes through and fails the test, and whatever f assigned before throwing stays
// assigned.
Outcome outcomeOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const TypeError &) {
        return Outcome::Type;
    } catch (const FormatException &) {
        return Outcome::Format;
    }
    return Outcome::Ok;
}

Json parse(const char *text) {
    return Json::parse(text);
}

} // namespace

// Stands outside the unnamed namespace because the macro needs global scope, and before the class
// because the columns there use the type.
Q_DECLARE_METATYPE(Outcome)

class TestRequestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The list form has lower-case first letters, a numeric ttl and the allAccounts list.
    void listForm() {
        const AccountRequest r = accountRequestFromJsonForActual(
            parse(R"({"message":"m","requestId":"r","ttl":90,"accountId":"a","title":"t","name":"n",)"
                  R"("allAccounts":["x","y","x"],"extra":1})"));
        QCOMPARE(r.message, std::optional<QString>("m"));
        QCOMPARE(r.requestId, std::optional<QString>("r"));
        QCOMPARE(r.ttl, std::optional<qint64>(90));
        QCOMPARE(r.accountId, std::optional<QString>("a"));
        QCOMPARE(r.title, std::optional<QString>("t"));
        QCOMPARE(r.name, std::optional<QString>("n"));
        // The input is x, y, x: the repeated entry is dropped and the first-seen order is kept.
        QCOMPARE(r.allAccounts, QStringList({"x", "y"}));
        // No member is required in the list form; the push form, by contrast, fails without TTL.
        const AccountRequest empty = accountRequestFromJsonForActual(parse("{}"));
        QCOMPARE(empty, AccountRequest{});
    }

    // The push form spells its members with capitals and carries TTL as decimal text, here "120"
    // read as 120.
    void pushForm() {
        const Json map = parse(R"({"Message":"m","RequestId":"r","TTL":"120","AccountId":"a","Name":"n",)"
                               R"("title":"ignored"})");
        const AccountRequest r = accountRequestFromJson(map, KeyMatch::Exact);
        QCOMPARE(r.ttl, std::optional<qint64>(120));
        QCOMPARE(r.requestId, std::optional<QString>("r"));
        // With exact matching the lower-case "title" is not taken as the title.
        QCOMPARE(r.title, std::nullopt);
        QVERIFY(r.allAccounts.isEmpty());
        // Push frames are decoded without regard to case; the stored "activereq" is not.
        const Json lower = convertMap(parse(R"({"message":"m","requestid":"r","ttl":"5","accountid":"a"})"));
        // The reader looks for "RequestId" and finds "requestid" only because AnyCase is given.
        QCOMPARE(accountRequestFromJson(lower, KeyMatch::AnyCase).requestId, std::optional<QString>("r"));
        // Under exact matching "ttl" does not count as TTL, and a missing TTL is a type error, as
        // the malformed rows show.
        QCOMPARE(outcomeOf([&] { accountRequestFromJson(lower, KeyMatch::Exact); }), Outcome::Type);
        // The push form is what the service sends and what the reader takes back.
        QCOMPARE(accountRequestFromJson(accountRequestToJson(r), KeyMatch::Exact), r);
    }

    // The push column picks the reader. The two disagree on ttl: the list form takes a whole
    // number only, the push form takes text only, so each form's valid type is an error in the
    // other.
    void malformed_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("push");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("list: not an object") << QByteArray("[]") << false << Outcome::Type;
        QTest::newRow("list: ttl as text") << QByteArray(R"({"ttl":"90"})") << false << Outcome::Type;
        // A fraction is refused rather than cut to 1.
        QTest::newRow("list: ttl fractional") << QByteArray(R"({"ttl":1.5})") << false << Outcome::Type;
        QTest::newRow("list: message a number") << QByteArray(R"({"message":5})") << false << Outcome::Type;
        QTest::newRow("list: allAccounts not a list")
            << QByteArray(R"({"allAccounts":"a"})") << false << Outcome::Type;
        QTest::newRow("list: allAccounts with a number")
            << QByteArray(R"({"allAccounts":[1]})") << false << Outcome::Type;
        QTest::newRow("push: TTL missing") << QByteArray(R"({"RequestId":"r"})") << true << Outcome::Type;
        QTest::newRow("push: TTL null") << QByteArray(R"({"TTL":null})") << true << Outcome::Type;
        QTest::newRow("push: TTL a number") << QByteArray(R"({"TTL":90})") << true << Outcome::Type;
        QTest::newRow("push: TTL not decimal")
            << QByteArray(R"({"TTL":"ninety"})") << true << Outcome::Format;
        // Only decimal digits count, so the hex prefix makes the text unreadable instead of giving
        // 16.
        QTest::newRow("push: TTL hex") << QByteArray(R"({"TTL":"0x10"})") << true << Outcome::Format;
        // An empty text is present and of the right type, so it fails as a format error, unlike a
        // missing or null TTL.
        QTest::newRow("push: TTL empty") << QByteArray(R"({"TTL":""})") << true << Outcome::Format;
        // Beyond 64 bits reads as the largest value; the sheet bounds it like any other.
        QTest::newRow("push: TTL too large")
            << QByteArray(R"({"TTL":"99999999999999999999"})") << true << Outcome::Ok;
        // Surrounding blanks and a minus sign are accepted; the row checks only that reading
        // succeeds, not the value.
        QTest::newRow("push: TTL signed, spaced") << QByteArray(R"({"TTL":" -5 "})") << true << Outcome::Ok;
        // TTL is valid here, so the type error can come only from RequestId.
        QTest::newRow("push: RequestId a list")
            << QByteArray(R"({"TTL":"1","RequestId":[]})") << true << Outcome::Type;
    }
    void malformed() {
        QFETCH(QByteArray, json);
        QFETCH(bool, push);
        QFETCH(Outcome, outcome);
        // Parsed outside outcomeOf, so a mistake in the table's own JSON is not counted as the
        // reader's outcome.
        const Json map = Json::parse(json.toStdString());
        // The record itself is discarded; only the way the call ends matters.
        QCOMPARE(outcomeOf([&] {
                     push ? accountRequestFromJson(map, KeyMatch::Exact)
                          : accountRequestFromJsonForActual(map);
                 }),
                 outcome);
    }

    // Failing rows expect a count of 0, because the list is assigned only when the call returns.
    void parseListRequests_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("count");
        QTest::newRow("empty list") << QByteArray(R"({"success":true,"model":[]})") << Outcome::Ok << 0;
        QTest::newRow("two, in order")
            << QByteArray(R"({"model":[{"requestId":"1"},{"requestId":"2"}]})") << Outcome::Ok << 2;
        // The name "model" is matched with exact case, so this body reads as if the list were
        // missing.
        QTest::newRow("model in other case") << QByteArray(R"({"Model":[]})") << Outcome::Type << 0;
        QTest::newRow("model missing") << QByteArray(R"({"success":true})") << Outcome::Type << 0;
        QTest::newRow("model an object") << QByteArray(R"({"model":{}})") << Outcome::Type << 0;
        QTest::newRow("element not an object") << QByteArray(R"({"model":[1]})") << Outcome::Type << 0;
        QTest::newRow("body a list") << QByteArray("[]") << Outcome::Type << 0;
        QTest::newRow("malformed") << QByteArray(R"({"model":[)") << Outcome::Format << 0;
        // The value is beyond the range of a double. The whole body is refused, although the
        // number lies outside the list.
        QTest::newRow("number too large")
            << QByteArray(R"({"model":[],"n":1E99999})") << Outcome::Format << 0;
    }
    void parseListRequests() {
        QFETCH(QByteArray, body);
        QFETCH(Outcome, outcome);
        QFETCH(int, count);
        QList<AccountRequest> list;
        // The qualifier is needed: inside the class the plain name means this test method, which
        // hides the free function.
        QCOMPARE(outcomeOf([&] { list = qv::parseListRequests(QString::fromUtf8(body)); }), outcome);
        QCOMPARE(list.size(), count);
        // The second element must carry the second id, which shows that the order of the body is
        // kept.
        if (count == 2)
            QCOMPARE(list[1].requestId, std::optional<QString>("2"));
    }

    // Fields that were never set are written as null and not left out. The null QString in lang
    // counts as set, so it is written as an empty text.
    void bodiesKeepOrderAndNulls() {
        RegisterRequest r;
        r.requestId = QStringLiteral("id");
        r.platform = QStringLiteral("android");
        r.lang = QString();
        QCOMPARE(QString::fromStdString(registerRequestToJson(r).dump()),
                 QStringLiteral(
                     R"({"requestId":"id","platform":"android","platformVersion":null,"appVersion":null,)"
                     R"("deviceName":null,"deviceId":null,"clientToken":null,"service":null,"lang":""})"));
        CallbackRequest c;
        c.requestId = QStringLiteral("r");
        c.action = QStringLiteral("Reject");
        c.sign = QStringLiteral("s=");
        // This body mixes spellings: the request members start with capitals, while appVersion and
        // lang do not.
        QCOMPARE(QString::fromStdString(callbackRequestToJson(c).dump()),
                 QStringLiteral(
                     R"({"RequestId":"r","AccountId":null,"DeviceId":null,"Action":"Reject","Sign":"s=",)"
                     R"("appVersion":null,"lang":null})"));
    }

    void registerCodeStatus_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<std::optional<bool>>("success");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("both") << QByteArray(R"({"success":true,"message":"ок"})") << Outcome::Ok
                              << std::optional<bool>(true) << std::optional<QString>(QStringLiteral("ок"));
        QTest::newRow("any case") << QByteArray(R"({"SUCCESS":false,"Message":"m"})") << Outcome::Ok
                                  << std::optional<bool>(false) << std::optional<QString>("m");
        // A null success and a missing message both end up absent, without an error.
        QTest::newRow("nulls and nothing") << QByteArray(R"({"success":null})") << Outcome::Ok
                                           << std::optional<bool>() << std::optional<QString>();
        // The text "true" is not converted to a boolean; it is a type error.
        QTest::newRow("success as text") << QByteArray(R"({"success":"true"})") << Outcome::Type
                                         << std::optional<bool>() << std::optional<QString>();
        QTest::newRow("message as number") << QByteArray(R"({"message":1})") << Outcome::Type
                                           << std::optional<bool>() << std::optional<QString>();
        QTest::newRow("not an object")
            << QByteArray("[]") << Outcome::Type << std::optional<bool>() << std::optional<QString>();
    }
    void registerCodeStatus() {
        QFETCH(QByteArray, json);
        QFETCH(Outcome, outcome);
        QFETCH(std::optional<bool>, success);
        QFETCH(std::optional<QString>, message);
        RegisterCodeStatusModel model;
        // When the reader throws, the assignment never happens and the model keeps its empty
        // fields, which is why the failing rows expect no success and no message.
        QCOMPARE(outcomeOf([&] {
                     model = registerCodeStatusModelFromJson(convertMap(Json::parse(json.toStdString())));
                 }),
                 outcome);
        QCOMPARE(model.success, success);
        QCOMPARE(model.message, message);
    }
};

QTEST_GUILESS_MAIN(TestRequestRecords)
#include "tst_request_records.moc"
