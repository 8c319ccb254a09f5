// quorvant-cli activity: the app's record of sign-in requests, read by the separate program.
#include "cli_run.h"
#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/activity_log.h"
#include "data/database/database.h"

#include <QDir>
#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {
// Runs the built command-line program as a separate process and checks what its activity command
// prints. One test asks for the record before any entry exists. The other writes entries through
// ActivityLog in this process, then compares the program's lines with the expected text.
Run cli(const QStringList &args) {
    return runProgram(QStringLiteral(QV_CLI_PATH), args);
}
} // namespace

// Both tests share the one m_dirs, and Qt Test runs slots in declaration order, so the
// empty-folder test must stay ahead of the one that records entries.
class TestCliActivity : public QObject {
    Q_OBJECT
    TempDataDirs m_dirs;

private Q_SLOTS:
    void freshFolderPrintsNothingAndCreatesNothing() {
        const Run run = cli({QStringLiteral("activity")});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QString());
        // Reading must leave no trace: even hidden files would show up here.
        QCOMPARE(QDir(m_dirs.dataHome()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(cli({QStringLiteral("activity"), QStringLiteral("extra")}).status, 2);
    }

    // Newest first, one line each, tab-separated; the service's texts cannot reach the terminal
    // as control sequences or break the columns.
    void printsEntriesNewestFirst() {
        ActivityLog &log = ActivityLog::instance();
        // Built in local time, so the expected text holds in any time zone.
        const qint64 t0 = QDateTime(QDate(2026, 12, 17), QTime(9, 41, 10)).toMSecsSinceEpoch();
        ActivityEntry first;
        first.accountId = QStringLiteral("acc");
        first.requestId = QStringLiteral("r1");
        first.arrivedMs = t0;
        first.scope = QStringLiteral("Acme");
        first.identity = QStringLiteral("anna");
        first.service = QStringLiteral("Portal");
        // Tab, newline and escape each come out as a space, and the space before the first escape
        // merges with it, giving "Firefox [31mred [0m".
        first.message = QStringLiteral("Sign-in\tfrom\nFirefox \x1b[31mred\x1b[0m");
        first.source = QStringLiteral("push");
        runTask(log.recordArrival(first));
        runTask(log.recordOutcome(QStringLiteral("acc"), QStringLiteral("r1"), ActivityOutcome::Approved,
                                  t0 + 5000));
        // The copy keeps the account and labels; the new requestId keeps the two outcomes apart.
        ActivityEntry second = first;
        second.requestId = QStringLiteral("r2");
        second.arrivedMs = t0 + 60000;
        second.message = QStringLiteral("Again");
        second.inBurst = true;
        second.whileLocked = true;
        runTask(log.recordArrival(second));
        runTask(log.recordOutcome(QStringLiteral("acc"), QStringLiteral("r2"), ActivityOutcome::Denied,
                                  t0 + 61000));

        const Run run = cli({QStringLiteral("activity")});
        QCOMPARE(run.status, 0);
        // The times are arrivals, not outcomes: t0 + 60000 prints as 09:42:10, and the approval at
        // t0 + 5000 leaves 09:41:10 as it is.
        QCOMPARE(run.lines(),
                 (QStringList{
                     QStringLiteral("2026-12-17 09:42:10\tdenied\tAcme:anna\tPortal\tburst,locked\tAgain"),
                     QStringLiteral("2026-12-17 09:41:10\tapproved\tAcme:anna\tPortal\t-\t"
                                    "Sign-in from Firefox [31mred [0m")}));
        QVERIFY(!run.out.contains(QChar(0x1b)));
    }
};

QTEST_GUILESS_MAIN(TestCliActivity)
#include "tst_cli_activity.moc"
