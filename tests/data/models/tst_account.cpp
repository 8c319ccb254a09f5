/*
 * Checks how an account record and its dates turn into text, a database map and JSON and back, and
 * when two records count as equal. The date cases fix the text rules first, and the map and JSON
 * cases then rely on them for creationDate. Most cases start from one fully filled record and
 * change a single field. Expected local times depend on the time zone that initTestCase sets
 * before the other cases run.
 */
#include "data/models/account.h"
#include "utils/support/errors.h"

#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace qv;

// Lets the type be a test column; the macro specialises a Qt template, so it stands at global
// scope.
Q_DECLARE_METATYPE(std::optional<QDateTime>)

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}
// Only the time spec differs from local(), and that spec decides whether the text ends in Z.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Fills all six fields, with non-zero milliseconds so that a lossy round trip shows up.
Account sample() {
    Account a;
    a.accountId = QStringLiteral("acc-1");
    a.identity = QStringLiteral("ivan@example.org");
    a.scope = QStringLiteral("Org");
    a.key = QStringLiteral("kz");
    a.deviceId = QStringLiteral("dev");
    a.creationDate = local(2024, 1, 31, 12, 34, 56, 789);
    return a;
}

} // namespace

class TestAccount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A zone away from UTC, so local and UTC times differ in the texts.
        qputenv("TZ", "Europe/Moscow");
        // Makes the C library reread TZ. In this zone 12:34:56 local is 09:34:56 UTC in January
        // 2024.
        tzset();
    }

    void formatDate_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("local") << local(2024, 1, 31, 12, 34, 56, 789) << "2024-01-31T12:34:56.789";
        QTest::newRow("utc") << utc(2024, 1, 31, 12, 34, 56, 789) << "2024-01-31T12:34:56.789Z";
        QTest::newRow("zero ms") << local(2024, 2, 3, 4, 5, 6) << "2024-02-03T04:05:06.000";
        // The year is padded to four digits and the milliseconds to three.
        QTest::newRow("small year") << utc(33, 12, 1, 0, 0, 0, 5) << "0033-12-01T00:00:00.005Z";
        // 12:00 at an offset of 3600 seconds is 11:00 UTC, hence 14:00 local, written without an
        // offset.
        QTest::newRow("offset written as local")
            << QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::OffsetFromUTC, 3600)
            << "2024-01-01T14:00:00.000";
    }
    void formatDate() {
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        QCOMPARE(formatIsoDateTime(date), text);
    }

    // The expected value fixes the time spec too: text with Z or an offset yields UTC, text
    // without either yields local time.
    void parseDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDateTime>>("date"); // nullopt: malformed
        QTest::newRow("micro") << "2024-01-31T12:34:56.789012"
                               << std::optional(local(2024, 1, 31, 12, 34, 56, 789));
        QTest::newRow("utc") << "2024-01-31T12:34:56.789Z"
                             << std::optional(utc(2024, 1, 31, 12, 34, 56, 789));
        QTest::newRow("no fraction") << "2024-01-31T12:34:56"
                                     << std::optional(local(2024, 1, 31, 12, 34, 56));
        // The digits are a fraction of a second, so .5 means 500 ms and not 5.
        QTest::newRow("one digit fraction")
            << "2024-01-31T12:34:56.5" << std::optional(local(2024, 1, 31, 12, 34, 56, 500));
        QTest::newRow("space") << "2024-01-31 12:34" << std::optional(local(2024, 1, 31, 12, 34, 0));
        QTest::newRow("date only") << "2024-01-31" << std::optional(local(2024, 1, 31, 0, 0, 0));
        QTest::newRow("basic form") << "20240131T123456Z" << std::optional(utc(2024, 1, 31, 12, 34, 56));
        QTest::newRow("plus offset") << "2024-01-31T12:34:56+03:00"
                                     << std::optional(utc(2024, 1, 31, 9, 34, 56));
        // 23:30 plus 1 hour 30 minutes is 01:00 UTC on the next day, here across the end of the
        // month.
        QTest::newRow("minus offset")
            << "2024-01-31T23:30:00-0130" << std::optional(utc(2024, 2, 1, 1, 0, 0));
        QTest::newRow("month 13") << "2024-13-01T00:00:00" << std::optional<QDateTime>();
        QTest::newRow("garbage") << "yesterday" << std::optional<QDateTime>();
        QTest::newRow("trailing text") << "2024-01-31T12:34:56Zx" << std::optional<QDateTime>();
        QTest::newRow("empty") << "" << std::optional<QDateTime>();
    }
    void parseDate() {
        QFETCH(QString, text);
        QFETCH(std::optional<QDateTime>, date);
        if (!date) {
            QVERIFY_EXCEPTION_THROWN(parseIsoDateTime(text), FormatException);
            return;
        }
        const QDateTime parsed = parseIsoDateTime(text);
        QCOMPARE(parsed.toMSecsSinceEpoch(), date->toMSecsSinceEpoch());
        // QDateTime equality compares instants only, so a result in the wrong spec would pass
        // without this check.
        QCOMPARE(parsed.timeSpec(), date->timeSpec());
    }

    void mapForm() {
        const Account a = sample();
        const QVariantMap map = a.toMap();
        // QVariantMap sorts its keys, so this order differs from that of the JSON form.
        QCOMPARE(map.keys(),
                 (QStringList{"accountId", "creationDate", "deviceId", "identity", "key", "scope"}));
        QCOMPARE(map.value("creationDate").toString(), QStringLiteral("2024-01-31T12:34:56.789"));
        QCOMPARE(Account::fromDB(map), a);

        const QVariantMap empty = Account().toMap();
        // Absent fields keep their keys with invalid values; without the size check the loop would
        // also pass on an empty map.
        QCOMPARE(empty.size(), 6);
        for (const QVariant &v : empty)
            QVERIFY(!v.isValid());
        QCOMPARE(Account::fromDB(empty), Account());

        // Other keys are ignored; an unreadable date reads as absent rather than hiding the row.
        QVariantMap row = map;
        row.insert("id", 7);
        row.insert("creationDate", QStringLiteral("not a date"));
        Account expected = a;
        // Only fromDB is this lenient: fromJson throws FormatException for a date it can't read.
        expected.creationDate.reset();
        QCOMPARE(Account::fromDB(row), expected);
    }

    void jsonForm() {
        const Account a = sample();
        // Comparing the dumped text fixes the member order as well as the values.
        QCOMPARE(
            QString::fromStdString(a.toJson().dump()),
            QStringLiteral(R"({"accountId":"acc-1","identity":"ivan@example.org","scope":"Org","key":"kz",)"
                           R"("deviceId":"dev","creationDate":"2024-01-31T12:34:56.789"})"));
        QCOMPARE(Account::fromJson(a.toJson()), a);
        QCOMPARE(QString::fromStdString(Account().toJson().dump()),
                 QStringLiteral(R"({"accountId":null,"identity":null,"scope":null,"key":null,)"
                                R"("deviceId":null,"creationDate":null})"));

        // The enrollment answer's model: member names in any case, nulls and missing members
        // absent, other members ignored.
        const Json model = jsonDecodeUnc(QStringLiteral(
            R"({"AccountId":"x","IDENTITY":"u","scope":null,"deviceId":"","creationDate":"2024-05-06T07:08:09Z","extra":1})"));
        const Account fromModel = Account::fromJson(model);
        QCOMPARE(fromModel.accountId, std::optional<QString>("x"));
        QCOMPARE(fromModel.identity, std::optional<QString>("u"));
        QCOMPARE(fromModel.scope, std::nullopt);
        QCOMPARE(fromModel.key, std::nullopt);
        // An empty text stays present, while null and missing members become absent.
        QCOMPARE(fromModel.deviceId, std::optional<QString>(QString()));
        QCOMPARE(*fromModel.creationDate, utc(2024, 5, 6, 7, 8, 9));
        QCOMPARE(fromModel.creationDate->timeSpec(), Qt::UTC);

        // A value of the wrong JSON type is a TypeError; a text that is no date is a
        // FormatException.
        QVERIFY_EXCEPTION_THROWN(Account::fromJson(Json::parse(R"({"accountId":5})")), TypeError);
        QVERIFY_EXCEPTION_THROWN(Account::fromJson(Json::parse(R"(["x"])")), TypeError);
        QVERIFY_EXCEPTION_THROWN(Account::fromJson(Json::parse(R"({"creationDate":"soon"})")),
                                 FormatException);
    }

    void equalityAndHash() {
        const Account a = sample();
        Account same = sample();
        QCOMPARE(a, same);
        // Equal records must hash alike in both the Qt and the standard form, or hashed containers
        // would keep duplicates.
        QCOMPARE(qHash(a), qHash(same));
        QCOMPARE(std::hash<Account>()(a), std::hash<Account>()(same));

        // Equality looks at the instant and at whether the spec is UTC, so 11:34:56.789 at +02:00
        // equals 12:34:56.789 local.
        same.creationDate = a.creationDate->toOffsetFromUtc(7200); // same instant, not UTC
        QCOMPARE(a, same);

        Account asUtc = a;
        asUtc.creationDate = a.creationDate->toUTC(); // same instant, but UTC
        QVERIFY(a != asUtc);

        Account emptyText = a;
        emptyText.scope = QString();
        Account absent = a;
        absent.scope.reset();
        QVERIFY(emptyText != absent);
        QVERIFY(a != emptyText);

        Account laterDate = a;
        laterDate.creationDate = a.creationDate->addMSecs(1);
        QVERIFY(a != laterDate);

        // The first two elements are equal and collapse into one; the UTC variant stays separate.
        QSet<Account> set{a, sample(), asUtc};
        QCOMPARE(set.size(), 2);
    }

    void textForm() {
        QCOMPARE(sample().toString(), QStringLiteral("Account <ivan@example.org>"));
        // An absent identity leaves the brackets empty.
        QCOMPARE(Account().toString(), QStringLiteral("Account <>"));
    }
};

// The class has Q_OBJECT inside a source file, so the generated moc file must be included after
// it.
QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
