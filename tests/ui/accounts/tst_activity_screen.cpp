// The activity screen: days named as a reader expects, and requests that arrive or end while the
// screen is open shown without opening it again.
#include "sample_activity.h"
#include "task_runner.h"

#include "data/database/activity_log.h"
#include "ui/accounts/activity_screen.h"
#include "utils/support/clock.h"
#include "utils/support/tr.h"

#include <QTest>

using namespace qv;
using test::runTask;

namespace {

// Checks the activity screen in two ways: rowsOf is called directly with a fixed date, so headings
// can be compared exactly, and a live screen is watched while entries are written to the shared
// ActivityLog. Both tests build entries through arrival, which puts them under one account id, and
// read cells back through field. The live test has to let the first load finish before it counts
// rows, because its next check is relative to that count.
ActivityEntry arrival(const QString &requestId, qint64 atMs) {
    return test::sampleArrival(QStringLiteral("acc"), requestId, atMs);
}

// A row index out of range or an unknown key gives an empty string, not a failure.
QString field(const QVariantList &rows, int i, const char *name) {
    return rows.value(i).toMap().value(QString::fromLatin1(name)).toString();
}

} // namespace

class TestActivityScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A heading on the first entry of each day only: today, yesterday, then dates.
    void daysAreNamed() {
        const QDate today(2026, 12, 18);
        const auto at = [](const QDate &day, int hour) {
            // Local time, so the "10:00" expected below holds in whatever time zone the test runs.
            return QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch();
        };
        const QList<ActivityEntry> entries{arrival(QStringLiteral("a"), at(today, 10)),
                                           arrival(QStringLiteral("b"), at(today, 9)),
                                           arrival(QStringLiteral("c"), at(today.addDays(-1), 23)),
                                           arrival(QStringLiteral("d"), at(today.addDays(-30), 8)),
                                           arrival(QStringLiteral("e"), at(today.addYears(-1), 8))};
        const QVariantList rows = ActivityScreen::rowsOf(entries, today);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(field(rows, 0, "day"), qv::tr("activity.today"));
        QCOMPARE(field(rows, 1, "day"), QString());
        QCOMPARE(field(rows, 2, "day"), qv::tr("activity.yesterday"));
        // 30 days before 18 December 2026 is 18 November 2026: same year, so the year is left out.
        // The next entry falls in 2025 and must show it.
        QVERIFY(!field(rows, 3, "day").isEmpty() && !field(rows, 3, "day").contains(QLatin1String("2026")));
        QVERIFY(field(rows, 4, "day").contains(QLatin1String("2025")));
        QCOMPARE(field(rows, 0, "time"), QStringLiteral("10:00"));
    }

    // The screen stays current while open: an arrival appears, and its end replaces "open".
    void openScreenFollowsTheLog() {
        ActivityScreen screen;
        QTRY_VERIFY(!screen.loading());
        const int before = int(screen.rows().size());
        ActivityLog &log = ActivityLog::instance();
        // The time in the id keeps this request apart from entries already in the log.
        const QString id = QStringLiteral("r%1").arg(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(runTask(log.recordArrival(arrival(id, clock::nowMs()))));
        QTRY_COMPARE(screen.rows().size(), before + 1);
        QCOMPARE(field(screen.rows(), 0, "outcome"), activityOutcomeName(ActivityOutcome::Open));
        // The same account and request id as the arrival, so row 0 must change.
        QVERIFY(
            runTask(log.recordOutcome(QStringLiteral("acc"), id, ActivityOutcome::Denied, clock::nowMs())));
        QTRY_COMPARE(field(screen.rows(), 0, "outcome"), activityOutcomeName(ActivityOutcome::Denied));
        QVERIFY(!screen.loading());
    }
};

QTEST_GUILESS_MAIN(TestActivityScreen)
#include "tst_activity_screen.moc"
