/*
 * Exercises DatabaseProvider against real SQLite files and checks the outcome from two sides:
 * through the provider's own reads, and through the sqlite3 command-line tool, which runs as a
 * separate process and so sees only what was committed to the file. Provider operations are tasks,
 * and runTask turns each into a plain result or a thrown exception. The tests in the class don't
 * depend on each other's rows, because those that build a provider take a new path first, while
 * the last one uses the process-wide provider. The sqlite3 program has to be on the search path,
 * otherwise the helpers end the whole run.
 */
#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/create_table.h"
#include "data/database/database.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "utils/support/errors.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace qv;
using test::runTask;

namespace {

// Filled by position in sqlite3Cli, so the order of the fields matters.
struct CliResult {
    int exitCode;
    QString out;
    QString err;
};

// Hands a non-zero exit code back instead of failing, so that a test can expect an SQL error and
// look at its text. Statements that must succeed go through cli instead.
CliResult sqlite3Cli(const QString &file, const QString &sql) {
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    // Also false when sqlite3 could not be started at all. qFatal then aborts the whole test
    // program, not just the current test.
    if (!process.waitForFinished(10000))
        qFatal("sqlite3 did not finish");
    // Trimming drops the newline the tool prints after the last row, so callers can compare with
    // the bare value, such as "1" for user_version.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

// For statements that have to work: a failing one ends the run with the tool's own message, so the
// result is never an error mistaken for an empty answer.
QString cli(const QString &file, const QString &sql) {
    const CliResult r = sqlite3Cli(file, sql);
    if (r.exitCode != 0)
        qFatal("sqlite3 failed on %s: %s", qPrintable(sql), qPrintable(r.err));
    return r.out;
}

// Every field is set, so a test that needs an absent or different value changes just that one
// afterwards.
Account account(const QString &id, const QString &key = QStringLiteral("ru")) {
    Account a;
    a.accountId = id;
    a.identity = QStringLiteral("user of ") + id;
    a.scope = QStringLiteral("Org");
    a.key = key;
    a.deviceId = QStringLiteral("dev-1");
    // Local time with milliseconds: stored as 2024-01-31T12:34:56.789 with no zone suffix, whereas
    // a UTC date gets a trailing Z. The schema and replacement tests compare both texts exactly.
    a.creationDate = QDateTime(QDate(2024, 1, 31), QTime(12, 34, 56, 789), Qt::LocalTime);
    return a;
}

// Reduces a result to its account ids in the order returned, so one comparison covers both which
// rows came back and their order.
QStringList ids(const QList<Account> &accounts) {
    QStringList out;
    for (const Account &a : accounts)
        out << a.accountId.value_or(QStringLiteral("<null>"));
    return out;
}

} // namespace

// QtTest runs the private slots on a single object, so both fields live through all the tests.
class TestDatabase : public QObject {
    Q_OBJECT

private:
    test::TempDataDirs m_dirs;
    // Only ever goes up, which keeps the paths distinct: db1/sub, db2/sub and so on. newFile
    // creates none of these folders, so the provider has to make them when it opens the file.
    int m_files = 0;
    // Every test gets a fresh database file.
    QString newFile() { return m_dirs.root() + QStringLiteral("/db%1/sub/accounts.db").arg(++m_files); }

private Q_SLOTS:
    // The schema as an independent reader sees it.
    void schemaSeenBySqliteCli() {
        const QString file = newFile();
        DatabaseProvider provider(file);
        QVERIFY(!QFile::exists(file)); // nothing happens before the first operation
        QCOMPARE(runTask(provider.getAccounts()).size(), 0);

        QCOMPARE(cli(file, QStringLiteral("PRAGMA user_version;")), QStringLiteral("1"));
        // The name filter leaves out the tables SQLite keeps for itself, whose names begin with
        // sqlite_.
        QCOMPARE(
            cli(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                     "'sqlite_%';")),
            QStringLiteral("accounts"));
        const QString schema = cli(file, QStringLiteral(".schema accounts"));
        QVERIFY(schema.startsWith(QLatin1String("CREATE TABLE accounts (")));
        QVERIFY(schema.endsWith(QLatin1String("UNIQUE(accountId));")));
        // Each column is printed as name:type:pk, so id:INTEGER:1 marks the primary key and the 0
        // on accountId shows that its uniqueness comes from the separate UNIQUE clause.
        QCOMPARE(cli(file, QStringLiteral("SELECT group_concat(name || ':' || type || ':' || pk, ',') FROM "
                                          "pragma_table_info('accounts');")),
                 QStringLiteral("id:INTEGER:1,accountId:TEXT:0,identity:TEXT:0,scope:TEXT:0,key:TEXT:0,"
                                "deviceId:TEXT:0,creationDate:TEXT:0"));

        runTask(provider.addAccount(account(QStringLiteral("A"))));
        // A plain INSERT from outside the provider is refused, so the uniqueness is enforced by
        // the table itself. The same id through addAccount would replace the row instead.
        const CliResult duplicate =
            sqlite3Cli(file, QStringLiteral("INSERT INTO accounts (accountId) VALUES ('A');"));
        QVERIFY(duplicate.exitCode != 0);
        QVERIFY2(duplicate.err.contains(QLatin1String("UNIQUE constraint failed: accounts.accountId")),
                 qPrintable(duplicate.err));
        QCOMPARE(
            cli(file, QStringLiteral("SELECT accountId, identity, scope, key, deviceId, creationDate FROM "
                                     "accounts;")),
            QStringLiteral("A|user of A|Org|ru|dev-1|2024-01-31T12:34:56.789"));
    }

    void replaceOnConflictGetsNewId() {
        DatabaseProvider provider(newFile());
        const qint64 a = runTask(provider.addAccount(account(QStringLiteral("A"))));
        const qint64 b = runTask(provider.addAccount(account(QStringLiteral("B"))));
        Account changed = account(QStringLiteral("A"), QStringLiteral("kz"));
        changed.identity = QStringLiteral("renamed");
        changed.creationDate = QDateTime(QDate(2025, 2, 1), QTime(1, 2, 3), Qt::UTC);
        const qint64 again = runTask(provider.addAccount(changed));
        // Replacing removes the old row and inserts a new one: A and B get ids 1 and 2, and the
        // second A gets 3. That is why A comes after B in the list below.
        QVERIFY(again > a && again > b);

        const QList<Account> all = runTask(provider.getAccounts());
        QCOMPARE(ids(all), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
        QCOMPARE(all.last(), changed);
        QCOMPARE(runTask(provider.getAccount(QStringLiteral("A"))), std::optional<Account>(changed));
        // The id returned by addAccount is the one really stored in the file.
        QCOMPARE(cli(provider.filePath(), QStringLiteral("SELECT id FROM accounts WHERE accountId = 'A';")),
                 QString::number(again));
        QCOMPARE(cli(provider.filePath(),
                     QStringLiteral("SELECT creationDate FROM accounts WHERE accountId = 'A';")),
                 QStringLiteral("2025-02-01T01:02:03.000Z"));
    }

    // One transaction: the rows in order with the same replacement rules as addAccount, or, when
    // one row fails, none of them and the stored rows as they were.
    void addAccountsIsAllOrNothing() {
        DatabaseProvider provider(newFile());
        runTask(provider.addAccount(account(QStringLiteral("A"))));
        runTask(provider.addAccount(account(QStringLiteral("B"))));
        const QList<Account> before = runTask(provider.getAccounts());

        Account renamed = account(QStringLiteral("A"));
        renamed.identity = QStringLiteral("renamed");
        Account refused = account(QStringLiteral("refused"));
        // The trigger below looks at the scope, not the account id, so this is the only row it
        // stops. It stays in place for the second batch, whose rows all have the scope "Org".
        refused.scope = QStringLiteral("Refused");
        // A real failure in the middle of the batch, raised by SQLite itself.
        cli(provider.filePath(),
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON accounts WHEN "
                           "NEW.scope = 'Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        // C and the renamed A are inserted before the refused row fails. ABORT undoes only the
        // failing statement, so these two would remain unless the whole transaction were rolled
        // back.
        QVERIFY_EXCEPTION_THROWN(runTask(provider.addAccounts({account(QStringLiteral("C")), renamed, refused,
                                                               account(QStringLiteral("D"))})),
                                 StorageException);
        QCOMPARE(runTask(provider.getAccounts()), before);

        // The failed batch left no transaction open: the next one commits, and other connections
        // see it.
        Account c2 = account(QStringLiteral("C"));
        c2.identity = QStringLiteral("second C");
        const QList<qint64> rowIds = runTask(
            provider.addAccounts({account(QStringLiteral("C")), renamed, account(QStringLiteral("D")), c2}));
        QCOMPARE(rowIds.size(), 4);
        // One id per input row, in input order, even though the first C is replaced later in the
        // same batch and its id no longer exists afterwards.
        QVERIFY(rowIds[0] < rowIds[1] && rowIds[1] < rowIds[2] && rowIds[2] < rowIds[3]);
        // Traced: the file holds A, B; C is appended, A is replaced and moves behind it, D is
        // appended, and the second C replaces the first. That leaves B, A, D, C.
        QCOMPARE(ids(runTask(provider.getAccounts())),
                 (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("D"),
                              QStringLiteral("C")}));
        QCOMPARE(runTask(provider.getAccount(QStringLiteral("A"))), std::optional<Account>(renamed));
        QCOMPARE(
            cli(provider.filePath(), QStringLiteral("SELECT identity FROM accounts WHERE accountId = 'C';")),
            QStringLiteral("second C"));
        // An empty batch is no error and gives an empty list of ids.
        QCOMPARE(runTask(provider.addAccounts({})), QList<qint64>());
    }

    // UNIQUE does not hold for NULL; such rows read back with an absent id, key or date.
    void nullColumns() {
        DatabaseProvider provider(newFile());
        // Both adds have no account id, and neither replaces the other, so the file ends up with
        // two such rows.
        runTask(provider.addAccount(Account()));
        runTask(provider.addAccount(Account()));
        Account bare;
        bare.accountId = QStringLiteral("bare");
        runTask(provider.addAccount(bare));
        QCOMPARE(cli(provider.filePath(),
                     QStringLiteral("SELECT count(*) FROM accounts WHERE accountId IS NULL AND "
                                    "creationDate IS NULL AND key IS NULL;")),
                 QStringLiteral("2"));
        const QList<Account> all = runTask(provider.getAccounts());
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0), Account());
        QCOMPARE(all.at(2), bare);
        QVERIFY(!all.at(2).key && !all.at(2).creationDate && !all.at(2).identity);
        // An empty text is a value, not NULL.
        Account empty;
        empty.accountId = QString();
        empty.key = QString();
        runTask(provider.addAccount(empty));
        QCOMPARE(runTask(provider.getAccount(QString())), std::optional<Account>(empty));
        QCOMPARE(runTask(provider.getAccounts(QString())).size(), 1);
    }

    void filterByKey() {
        DatabaseProvider provider(newFile());
        runTask(provider.addAccount(account(QStringLiteral("s1"))));
        runTask(provider.addAccount(account(QStringLiteral("o1"), QStringLiteral("otpauth"))));
        Account noKey = account(QStringLiteral("n1"));
        // A row without a key appears in the unfiltered list but matches no key filter.
        noKey.key.reset();
        runTask(provider.addAccount(noKey));
        runTask(provider.addAccount(account(QStringLiteral("o2"), QStringLiteral("otpauth"))));
        QCOMPARE(ids(runTask(provider.getAccounts(QStringLiteral("otpauth")))),
                 (QStringList{QStringLiteral("o1"), QStringLiteral("o2")}));
        QCOMPARE(ids(runTask(provider.getAccounts())),
                 (QStringList{QStringLiteral("s1"), QStringLiteral("o1"), QStringLiteral("n1"),
                              QStringLiteral("o2")}));
        QCOMPARE(runTask(provider.getAccount(QStringLiteral("n1")))->key, std::nullopt);
        // A key that no row has gives an empty list rather than an error.
        QCOMPARE(runTask(provider.getAccounts(QStringLiteral("kz"))).size(), 0);
    }

    // Identifiers go in as bound values: quotes and SQL-looking text match only themselves.
    void identifiersWithQuotes() {
        DatabaseProvider provider(newFile());
        const QStringList tricky = {
            QStringLiteral("a'b"), QStringLiteral("a\"b"), QStringLiteral("x' OR '1'='1"),
            QStringLiteral("a"),   QStringLiteral("b"),    QStringLiteral("ü'; DROP TABLE accounts;--")};
        for (const QString &id : tricky)
            runTask(provider.addAccount(account(id)));
        for (const QString &id : tricky) {
            QVERIFY2(runTask(provider.accountExist(id)), qPrintable(id));
            QCOMPARE(runTask(provider.getAccount(id))->accountId, std::optional<QString>(id));
        }
        QVERIFY(!runTask(provider.accountExist(QStringLiteral("x"))));
        QCOMPARE(runTask(provider.getAccount(QStringLiteral("x"))), std::nullopt);

        // If this id were pasted into the SQL text, its OR clause would be true for every row and
        // empty the table. Bound as a value, it removes just the row with that exact id.
        runTask(provider.deleteAccount(QStringLiteral("x' OR '1'='1")));
        runTask(provider.deleteAccount(QStringLiteral("a'b")));
        // Deleting an id that isn't there passes without an exception and leaves the other rows
        // alone.
        runTask(provider.deleteAccount(QStringLiteral("nobody")));
        QCOMPARE(ids(runTask(provider.getAccounts())),
                 (QStringList{QStringLiteral("a\"b"), QStringLiteral("a"), QStringLiteral("b"),
                              QStringLiteral("ü'; DROP TABLE accounts;--")}));
    }

    // Rows read twice give equal accounts with equal hashes.
    void rowsReadBackEqual() {
        DatabaseProvider provider(newFile());
        Account utc = account(QStringLiteral("u"));
        utc.creationDate = QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC);
        runTask(provider.addAccount(utc));
        // The same row is read along two paths, the single lookup and the list, to show that both
        // build the same Account.
        const auto first = runTask(provider.getAccount(QStringLiteral("u")));
        const auto second = runTask(provider.getAccounts()).first();
        QCOMPARE(*first, second);
        // Both hash functions are checked, since Qt containers use qHash and the standard ones use
        // std::hash; equal accounts must hash equally in each.
        QCOMPARE(qHash(*first), qHash(second));
        QCOMPARE(std::hash<Account>()(*first), std::hash<Account>()(second));
        // Equality of two dates compares the moment, not how it is expressed, so the UTC marking
        // needs its own check.
        QCOMPARE(second.creationDate->timeSpec(), Qt::UTC);
    }

    // Closed and reopened (a new process, as far as the file knows): the rows are all there and
    // the schema is not created again.
    void reopenKeepsRows() {
        const QString file = newFile();
        {
            DatabaseProvider provider(file);
            runTask(provider.addAccount(account(QStringLiteral("keep"))));
        }
        DatabaseProvider provider(file);
        QVERIFY(runTask(provider.accountExist(QStringLiteral("keep"))));
        QCOMPARE(cli(file, QStringLiteral("PRAGMA user_version;")), QStringLiteral("1"));
    }

    // Two providers over one file share one connection; callers that start before the first
    // open share it too.
    void oneConnectionPerFile() {
        const QString file = newFile();
        DatabaseProvider one(file);
        // The same file spelled differently, through "/../sub/". The connection must be shared by
        // the file meant, not by the path text.
        DatabaseProvider two(QFileInfo(file).absolutePath() + QStringLiteral("/../sub/accounts.db"));
        // Three tasks are created before any has been waited for, and the database is asked for
        // before they are finished. The later checks rely on the add taking effect before the
        // lookup and the list.
        auto add = one.addAccount(account(QStringLiteral("x")));
        auto exists = one.accountExist(QStringLiteral("x"));
        auto list = one.getAccounts();
        // Compares the pointers, so it holds only if both providers hand out the very same
        // connection object.
        QCOMPARE(runTask(one.database()), runTask(two.database()));
        runTask(std::move(add));
        QVERIFY(runTask(std::move(exists)));
        QCOMPARE(runTask(std::move(list)).size(), 1);
    }

    void openFailureReachesCaller() {
        const QString file = newFile();
        QDir().mkpath(file); // a folder where the file should be
        DatabaseProvider provider(file);
        QVERIFY_EXCEPTION_THROWN(runTask(provider.getAccounts()), StorageException);
        QVERIFY_EXCEPTION_THROWN(runTask(provider.addAccount(account(QStringLiteral("a")))),
                                 StorageException);
        // The same provider is used again after its failures, so a failed open must not be
        // remembered. The id 1 below shows that the table is new and that the failed add left
        // nothing behind.
        QDir(file).removeRecursively(); // the next operation opens it
        QCOMPARE(runTask(provider.addAccount(account(QStringLiteral("a")))), qint64(1));
    }

    void processProvider() {
        const QString expected =
            m_dirs.dataHome() + QStringLiteral("/ru.quorvant.qv/databases/QuorvantDatabase.db");
        QCOMPARE(DatabaseProvider::db().filePath(), expected);
        // Compares addresses: repeated calls return one provider, not equal copies.
        QCOMPARE(&DatabaseProvider::db(), &DatabaseProvider::db());
        runTask(DatabaseProvider::db().addAccount(account(QStringLiteral("p"))));
        QVERIFY(QFile::exists(expected));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
