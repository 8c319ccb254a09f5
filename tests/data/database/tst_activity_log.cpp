// The sign-in activity in the accounts database: one entry per request, outcomes as updates, the
// bounds, the account's entries going with it, and what a killed process leaves.
#include "sample_accounts.h"
#include "sample_activity.h"
#include "task_runner.h"

#include "data/database/activity_log.h"
#include "data/database/create_table.h"
#include "data/database/database.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "utils/support/clock.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

using namespace qv;
using test::runTask;

namespace {

constexpr qint64 kDay = 24 * 3600 * 1000;

QString sqliteCli(const QString &file, const QString &sql) {
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        qFatal("sqlite3 failed on %s: %s", qPrintable(sql), process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

Account account(const QString &id) {
    return test::sampleAccount(id, QStringLiteral("Acme"), QStringLiteral("alice"), QStringLiteral("ru"),
                               std::nullopt);
}

ActivityEntry arrival(const QString &accountId, const QString &requestId, qint64 atMs) {
    return test::sampleArrival(accountId, requestId, atMs);
}

// The child's side of the kill test: records requests without end, saying after each commit
// what is on the disk, until it is killed.
int runWriter(const QString &path, int first) {
    DatabaseProvider provider(path);
    ActivityLog log(provider);
    for (int i = first;; ++i) {
        const QString id = QStringLiteral("r%1").arg(i);
        const bool added = runTask(log.recordArrival(arrival(QStringLiteral("acc"), id, clock::nowMs())));
        std::cout << "arrived " << i << ' ' << added << std::endl;
        runTask(log.recordOutcome(QStringLiteral("acc"), id, ActivityOutcome::Denied, clock::nowMs()));
        std::cout << "ended " << i << std::endl;
    }
}

} // namespace

class TestActivityLog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_files = 0;

    QString freshPath() { return m_dir.filePath(QStringLiteral("db%1.db").arg(++m_files)); }

private Q_SLOTS:
    void cleanup() { clock::setOverride({}); }

    // The same request seen twice stays one entry; its first end holds.
    void oneEntryPerRequest() {
        DatabaseProvider provider(freshPath());
        ActivityLog log(provider);
        const qint64 now = clock::nowMs();
        QVERIFY(runTask(log.recordArrival(arrival("a", "r1", now))));
        QVERIFY(!runTask(log.recordArrival(arrival("a", "r1", now + 5))));
        QVERIFY(runTask(log.recordArrival(arrival("b", "r1", now + 10)))); // another account's r1
        QVERIFY(runTask(log.recordOutcome("a", "r1", ActivityOutcome::Denied, now + 20)));
        // The card going later does not turn a denial into "answered elsewhere".
        QVERIFY(!runTask(log.recordOutcome("a", "r1", ActivityOutcome::AnsweredElsewhere, now + 30)));
        const QList<ActivityEntry> entries = runTask(log.entries());
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].accountId, QStringLiteral("b")); // newest first
        QCOMPARE(entries[1].outcome, ActivityOutcome::Denied);
        QCOMPARE(entries[1].endedMs, std::optional<qint64>(now + 20));
        QCOMPARE(entries[1].service, std::optional<QString>(QStringLiteral("Portal")));
        QCOMPARE(entries[0].outcome, ActivityOutcome::Open);
        // An open entry whose time has run out reads as expired (a process that ended before
        // its timer did).
        clock::setOverride([now] { return QDateTime::fromMSecsSinceEpoch(now + 120'000); });
        QCOMPARE(runTask(log.entries())[0].outcome, ActivityOutcome::Expired);
    }

    // Texts from the service are stored bounded; a reader finds nothing before the first write
    // and creates nothing.
    void boundsAndEmptyReads() {
        const QString path = freshPath();
        DatabaseProvider provider(path);
        ActivityLog log(provider);
        QVERIFY(runTask(log.entries()).isEmpty());
        QVERIFY(!runTask(log.recordOutcome("a", "r1", ActivityOutcome::Approved, 1)));
        QCOMPARE(sqliteCli(path, "SELECT count(*) FROM sqlite_master WHERE name = 'sign_in_activity'"),
                 QStringLiteral("0"));
        ActivityEntry big = arrival("a", "r1", clock::nowMs());
        big.service = QString(5000, QLatin1Char('s'));
        big.message = QString(50000, QLatin1Char('m'));
        runTask(log.recordArrival(big));
        const ActivityEntry stored = runTask(log.entries()).first();
        QCOMPARE(stored.service->size(), ActivityLog::maxServiceChars);
        QCOMPARE(stored.message->size(), ActivityLog::maxMessageChars);
    }

    // The table is the log's own: the accounts table, its schema version and what an older build
    // reads stay as they were; deleting an account takes its entries along, replacing it does not.
    void accountsUntouchedAndDeletionTakesEntries() {
        const QString path = freshPath();
        DatabaseProvider provider(path);
        ActivityLog log(provider);
        runTask(provider.addAccount(account("a")));
        runTask(provider.addAccount(account("b")));
        const QString schemaBefore = sqliteCli(path, "SELECT sql FROM sqlite_master WHERE name = 'accounts'");
        const qint64 now = clock::nowMs();
        runTask(log.recordArrival(arrival("a", "r1", now)));
        runTask(log.recordArrival(arrival("a", "r2", now + 1)));
        runTask(log.recordArrival(arrival("b", "r3", now + 2)));
        QCOMPARE(sqliteCli(path, "SELECT sql FROM sqlite_master WHERE name = 'accounts'"), schemaBefore);
        QCOMPARE(sqliteCli(path, "PRAGMA user_version"), QString::number(databaseVersion));
        QCOMPARE(sqliteCli(path, "SELECT accountId FROM accounts ORDER BY id"), QStringLiteral("a\nb"));
        // Re-enrolling the same account (INSERT OR REPLACE) keeps its history.
        runTask(provider.addAccount(account("a")));
        QCOMPARE(runTask(log.entries()).size(), 3);
        runTask(provider.deleteAccount("a"));
        const QList<ActivityEntry> left = runTask(log.entries());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].requestId, QStringLiteral("r3"));
        // Also when a tool that knows nothing of the log deletes the row.
        sqliteCli(path, "DELETE FROM accounts WHERE accountId = 'b'");
        QVERIFY(runTask(log.entries()).isEmpty());
    }

    // Pruned on write: never more than 1,000 entries, none older than 90 days, on the app's clock.
    void pruning_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("oldestKept");
        QTest::newRow("1000 kept whole") << 1000 << qint64(1000) << 1000 << "r0";
        QTest::newRow("1001st drops the oldest") << 1001 << qint64(1000) << 1000 << "r1";
        QTest::newRow("1200: the newest 1000") << 1200 << qint64(1000) << 1000 << "r200";
        // One a day: the entry 90 days old stays, the ones before it go.
        QTest::newRow("older than 90 days") << 95 << kDay << 91 << "r4";
    }
    void pruning() {
        QFETCH(int, count);
        QFETCH(qint64, step);
        QFETCH(int, kept);
        QFETCH(QString, oldestKept);
        DatabaseProvider provider(freshPath());
        ActivityLog log(provider);
        const qint64 start = QDateTime(QDate(2026, 1, 1), QTime(12, 0)).toMSecsSinceEpoch();
        qint64 now = start;
        clock::setOverride([&now] { return QDateTime::fromMSecsSinceEpoch(now); });
        auto *db = runTask(provider.database());
        // The first entries go in directly, in one transaction; the last ones through the log,
        // whose writes prune.
        runTask(log.recordArrival(arrival("a", "r0", now)));
        db->execute(QStringLiteral("BEGIN"));
        for (int i = 1; i < count - 1; ++i) {
            now = start + i * step;
            db->execute(QStringLiteral(
                            "INSERT INTO sign_in_activity (accountId, requestId, arrived) VALUES (?, ?, ?)"),
                        {QStringLiteral("a"), QStringLiteral("r%1").arg(i), qlonglong(now)});
        }
        db->execute(QStringLiteral("COMMIT"));
        now = start + (count - 1) * step;
        runTask(log.recordArrival(arrival("a", QStringLiteral("r%1").arg(count - 1), now)));
        const QList<ActivityEntry> entries = runTask(log.entries());
        QCOMPARE(entries.size(), kept);
        QCOMPARE(entries.last().requestId, oldestKept);
        QCOMPARE(entries.first().requestId, QStringLiteral("r%1").arg(count - 1));
    }

    // A process killed at any point (kill -9) leaves every entry it committed once, with the
    // outcome it committed; running again over the same requests doubles nothing.
    void killedWriterLosesAndDoublesNothing() {
        const QString path = freshPath();
        const auto runUntilKilled = [&](int first, int untilEnded) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QV_ACTIVITY_WRITER"), path);
            env.insert(QStringLiteral("QV_ACTIVITY_FIRST"), QString::number(first));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), QStringList());
            QString out;
            const QRegularExpression ended(QStringLiteral("^ended (\\d+)$"),
                                           QRegularExpression::MultilineOption);
            while (child.waitForReadyRead(10000)) {
                out += QString::fromLatin1(child.readAllStandardOutput());
                int last = -1;
                for (auto it = ended.globalMatch(out); it.hasNext();)
                    last = it.next().captured(1).toInt();
                if (last >= untilEnded)
                    break;
            }
            child.kill(); // SIGKILL: no destructor, no commit of anything pending
            child.waitForFinished(5000);
            out += QString::fromLatin1(child.readAllStandardOutput());
            return out;
        };
        const auto reported = [](const QString &out, const QString &what) {
            QSet<int> ids;
            const QRegularExpression line(QStringLiteral("^%1 (\\d+)").arg(what),
                                          QRegularExpression::MultilineOption);
            for (auto it = line.globalMatch(out); it.hasNext();)
                ids.insert(it.next().captured(1).toInt());
            return ids;
        };

        const QString first = runUntilKilled(0, 150);
        const QSet<int> arrived = reported(first, "arrived");
        const QSet<int> ended = reported(first, "ended");
        QVERIFY(arrived.size() > 150);
        // Read by a new process, as after a restart.
        const QStringList rows = sqliteCli(path, "SELECT requestId || ' ' || outcome FROM sign_in_activity")
                                     .split(QLatin1Char('\n'));
        QMap<QString, QString> outcomes;
        for (const QString &row : rows) {
            const QStringList parts = row.split(QLatin1Char(' '));
            QVERIFY2(!outcomes.contains(parts[0]), qPrintable(parts[0] + " twice"));
            outcomes.insert(parts[0], parts[1]);
        }
        for (int id : arrived)
            QVERIFY2(outcomes.contains(QStringLiteral("r%1").arg(id)), qPrintable(QString::number(id)));
        for (int id : ended)
            QCOMPARE(outcomes.value(QStringLiteral("r%1").arg(id)), QStringLiteral("denied"));
        // At most the one request in flight beyond what was reported.
        QVERIFY(outcomes.size() <= arrived.size() + 1);

        // Again over the same requests (a restart that sees them once more): nothing doubles, and
        // the earlier outcomes hold.
        const QString second = runUntilKilled(0, 20);
        QVERIFY(!second.contains(QStringLiteral("arrived 0 1")));
        QCOMPARE(sqliteCli(path, "SELECT count(*) FROM sign_in_activity GROUP BY accountId, requestId "
                                 "HAVING count(*) > 1"),
                 QString());
        QCOMPARE(sqliteCli(path, "SELECT count(*) FROM sign_in_activity").toInt(), outcomes.size());
        DatabaseProvider reopened(path);
        ActivityLog log(reopened);
        QCOMPARE(runTask(log.entries()).size(), outcomes.size());
    }
};

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QByteArray writer = qgetenv("QV_ACTIVITY_WRITER");
    if (!writer.isEmpty())
        return runWriter(QString::fromLocal8Bit(writer), qEnvironmentVariableIntValue("QV_ACTIVITY_FIRST"));
    TestActivityLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_activity_log.moc"
