// quorvant-cli against local faults on a real filesystem: killed imports, damaged files, locks
// left behind, read-only folders, planted symbolic links, a file-size limit.
#include "cli_run.h"
#include "temp_dirs.h"

#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "utils/otpauth_migration/external_account.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/storage/data_lock.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/otp_generator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <memory>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

using test::finishRun;
using test::Run;

// The XDG variables are the fixture's (TempDataDirs sets them in this process).
Run cli(const QStringList &args, const QByteArray &input = {}) {
    return test::runProgram(QStringLiteral(QV_CLI_PATH), args, input);
}

// Runs the command with a limit on the size of the files it writes; past it, writes fail with
// EFBIG as on a full disk (the signal that would otherwise end the process is ignored).
Run cliWithFileLimit(qint64 bytes, const QStringList &args, const QByteArray &input = {}) {
    QProcess p;
    const QString script = QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(bytes / 512);
    p.start(QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"), script, QStringLiteral(QV_CLI_PATH)} + args);
    p.write(input);
    p.closeWriteChannel();
    return finishRun(p);
}

QString storePath() {
    return paths::temporaryDirectory() + QLatin1Char('/') +
           QString::fromLatin1(SecureStoragePlugin::fileName);
}

QString databasePath(const test::TempDataDirs &dirs) {
    return dirs.dataHome() + QStringLiteral("/ru.quorvant.qv/databases/QuorvantDatabase.db");
}

// Every key and value of the storage file, read with a fresh plugin.
QHash<QString, QString> storedValues(const QStringList &keys) {
    SecureStoragePlugin plugin(storePath());
    plugin.setSecret(storageSecret());
    auto readAll = [](SecureStoragePlugin &plugin, QStringList keys) -> QCoro::Task<QHash<QString, QString>> {
        QHash<QString, QString> values;
        for (const QString &key : keys) {
            if (const std::optional<QString> value = co_await plugin.read(key))
                values.insert(key, *value);
        }
        co_return values;
    };
    return QCoro::waitFor(readAll(plugin, keys));
}

QByteArray fileContent(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder made read-only for this process: a read-only bind mount when running as root (root
// writes through file modes), the owner's write bit taken away otherwise.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString path)
        : m_path(std::move(path)) {
        if (::geteuid() == 0) {
            m_mounted =
                QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), m_path, m_path}) == 0;
            if (m_mounted)
                m_ok =
                    QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), m_path}) == 0;
        } else {
            m_ok = ::chmod(QFile::encodeName(m_path).constData(), 0500) == 0;
        }
    }
    ~ReadOnlyFolder() {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_path});
        else
            ::chmod(QFile::encodeName(m_path).constData(), 0700);
    }
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_mounted = false;
    bool m_ok = false;
};

QString secretOf(int seed, int variant) {
    // 20 bytes of Base32: 32 letters; distinct per account and per variant.
    QString secret;
    quint32 x = quint32(seed * 7919 + variant * 104729 + 1);
    for (int i = 0; i < 32; ++i) {
        x = x * 1664525u + 1013904223u;
        secret.append(QLatin1Char("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"[(x >> 24) % 32]));
    }
    return secret;
}

MigrationEntry entry(int i, int variant) {
    // Variant 0: SHA1, 6 digits, 30 s. Variant 1: SHA256, 8 digits, 60 s - a code computed with one
    // variant's secret and the other's parameters matches neither.
    return MigrationEntry{secretOf(i, variant),
                          QStringLiteral("user%1@example.com").arg(i),
                          QStringLiteral("Service %1").arg(i),
                          variant == 0 ? QStringLiteral("SHA1") : QStringLiteral("SHA256"),
                          variant == 0 ? 6 : 8,
                          variant == 0 ? 30 : 60};
}

QString accountIdOf(const MigrationEntry &e) {
    return readMigrationEntry(e)->accountId();
}

QString expectedCode(const MigrationEntry &e, const QDateTime &at) {
    const auto inputs =
        otpInputs(QStringView(kExternalAccountKey).toString(),
                  QStringLiteral("%1:%2:%3").arg(e.algorithm.toLower()).arg(e.digits).arg(e.period));
    return otpCodeAt(*inputs, e.secret, at).value_or(QStringLiteral("?"));
}

// Puts back the data folders saved under `templateRoot` (cp -a of both XDG folders).
bool restoreTemplate(const test::TempDataDirs &dirs, const QString &templateRoot) {
    return QProcess::execute(QStringLiteral("rm"),
                             {QStringLiteral("-rf"), dirs.cacheHome(), dirs.dataHome()}) == 0 &&
           QProcess::execute(QStringLiteral("cp"),
                             {QStringLiteral("-a"), templateRoot + QStringLiteral("/xdg_cache_home"),
                              templateRoot + QStringLiteral("/xdg_data_home"), dirs.root()}) == 0;
}

// Starts quorvant-cli with `args` (and `input` on its standard input) and kills it: `aimed`, as
// soon as the storage file has been replaced (the rows are on their way); otherwise after a
// random time within `fullRun` ms. False when it could not be started.
bool runAndKill(const QStringList &args, const QByteArray &input, bool aimed, qint64 fullRun) {
    const QDateTime storeTime = QFileInfo(storePath()).lastModified();
    QProcess p;
    p.start(QStringLiteral(QV_CLI_PATH), args);
    if (!p.waitForStarted())
        return false;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!(p.waitForBytesWritten(5000) || p.bytesToWrite() == 0))
        return false;
    const qint64 delay = aimed ? 0 : qint64(QRandomGenerator::global()->bounded(int(fullRun) + 20));
    QElapsedTimer wait;
    wait.start();
    if (aimed) {
        while (!p.waitForFinished(0) && QFileInfo(storePath()).lastModified() == storeTime &&
               wait.elapsed() < 20000)
            QThread::usleep(200);
    } else {
        while (!p.waitForFinished(0) && wait.elapsed() < delay)
            QThread::usleep(200);
    }
    // processId() is 0 once the command has ended by itself, and kill(0) would take the whole
    // process group (the test runner included) with it.
    if (const qint64 pid = p.processId(); pid > 0)
        ::kill(pid_t(pid), SIGKILL);
    p.waitForFinished();
    return true;
}

const QString kLink = QStringLiteral("otpauth://totp/ACME:alice?secret=JBSWY3DPEHPK3PXP&issuer=ACME");
const QString kAliceId = QStringLiteral("QUNNRTphbGljZQ==");

} // namespace

class TestCliFaults : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDirs> m_dirs;

private Q_SLOTS:
    void init() { m_dirs = std::make_unique<test::TempDataDirs>(); }
    void cleanup() { m_dirs.reset(); }

    // 200 accounts stored, then an import of 1,200 that replaces those 200 with other secrets and
    // parameters and adds 1,000, killed at many moments: right after the storage file changes
    // (between the two files) and at times spread over the import. After each kill the next
    // command finishes the save: every account is as it was or as imported, the storage holds
    // no secret without a row, and every code is right.
    void killedImportLeavesEachAccountWhole() {
        constexpr int kOld = 200;
        constexpr int kNew = 1200;
        QList<MigrationEntry> before, after;
        for (int i = 0; i < kOld; ++i)
            before.append(entry(i, 0));
        for (int i = 0; i < kNew; ++i)
            after.append(entry(i, 1));
        const OtpAuthMigration codec;
        const QByteArray beforeLink = codec.encode(before).toUtf8();
        const QByteArray afterLink = codec.encode(after).toUtf8();
        QStringList ids;
        for (const MigrationEntry &e : after)
            ids.append(accountIdOf(e));

        const QString templateRoot = m_dirs->root() + QStringLiteral("/template");
        QVERIFY(QDir().mkpath(templateRoot));
        QCOMPARE(cli({QStringLiteral("import"), QStringLiteral("-")}, beforeLink + '\n').status, 0);
        QCOMPARE(
            QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), m_dirs->cacheHome(),
                                                     m_dirs->dataHome(), templateRoot + QStringLiteral("/")}),
            0);

        // How long an unkilled import takes, to spread the timed kills over it.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(cli({QStringLiteral("import"), QStringLiteral("-")}, afterLink + '\n').status, 0);
        const qint64 fullRun = timer.elapsed();
        qInfo("An import of %d accounts over %d takes %lld ms", kNew, kOld, fullRun);

        int asBefore = 0, asAfter = 0;
        for (int round = 0; round < 24; ++round) {
            QVERIFY(restoreTemplate(*m_dirs, templateRoot));
            const bool aimed = round % 2 == 0;
            QVERIFY(runAndKill({QStringLiteral("import"), QStringLiteral("-")}, afterLink + '\n', aimed,
                               fullRun));

            const QDateTime now = QDateTime::currentDateTimeUtc();
            const Run codes = cli({QStringLiteral("code")});
            const QDateTime later = QDateTime::currentDateTimeUtc();
            QCOMPARE(codes.status, 0);
            QHash<QString, QString> shown;
            for (const QString &line : codes.lines())
                shown.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 2, 2));
            const QHash<QString, QString> secrets =
                storedValues(ids + QStringList{QStringLiteral("pendingExternalSave")});
            QVERIFY(!secrets.contains(QStringLiteral("pendingExternalSave")));

            // All of the import or none of it, each account whole.
            const bool imported = shown.size() == kNew;
            QVERIFY2(imported || shown.size() == kOld, qPrintable(QString::number(shown.size())));
            (imported ? asAfter : asBefore)++;
            for (int i = 0; i < kNew; ++i) {
                const bool old = !imported && i < kOld;
                if (!imported && i >= kOld) {
                    QVERIFY2(!shown.contains(ids[i]), qPrintable(ids[i]));
                    QVERIFY2(!secrets.contains(ids[i]), "a secret without a row");
                    continue;
                }
                const MigrationEntry &e = old ? before[i] : after[i];
                QCOMPARE(secrets.value(ids[i]), e.secret);
                const QString code = shown.value(ids[i]);
                QVERIFY2(code == expectedCode(e, now) || code == expectedCode(e, later),
                         qPrintable(QStringLiteral("round %1 (%2): account %3 shows %4")
                                        .arg(round)
                                        .arg(aimed ? "aimed" : "timed")
                                        .arg(i)
                                        .arg(code)));
            }
        }
        qInfo("Kills that left the data as before: %d, as imported: %d", asBefore, asAfter);
        QVERIFY(asBefore > 0);
    }

    // A failed save of the rows puts the secret back: the account keeps working.
    void failedAddKeepsTheStoredSecret() {
        QCOMPARE(cli({QStringLiteral("add"), kLink}).status, 0);
        const QString secret = storedValues({kAliceId}).value(kAliceId);
        QCOMPARE(secret, QStringLiteral("JBSWY3DPEHPK3PXP"));
        // The database file damaged past its header.
        const QString db = databasePath(*m_dirs);
        QByteArray content = fileContent(db);
        content.replace(0, 16, QByteArray(16, 'x'));
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();

        const Run failed =
            cli({QStringLiteral("add"),
                 QStringLiteral("otpauth://totp/ACME:alice?secret=KRSXG5CTMVRXEZLU&issuer=ACME")});
        QCOMPARE(failed.status, 4);
        QVERIFY2(failed.err.contains(db), qPrintable(failed.err));
        QVERIFY(!failed.err.contains(QLatin1String("KRSXG5CTMVRXEZLU")));
        QCOMPARE(storedValues({kAliceId}).value(kAliceId), secret);
        QCOMPARE(fileContent(db), content);
    }

    // Past a file-size limit (a full disk), nothing stored changes and the command says so.
    void fileSizeLimitChangesNothing() {
        QCOMPARE(cli({QStringLiteral("add"), kLink}).status, 0);
        const QByteArray store = fileContent(storePath());
        QList<MigrationEntry> many;
        for (int i = 0; i < 300; ++i)
            many.append(entry(i, 0));
        const Run full =
            cliWithFileLimit(store.size() + 4096, {QStringLiteral("import"), QStringLiteral("-")},
                             OtpAuthMigration().encode(many).toUtf8() + '\n');
        QCOMPARE(full.status, 4);
        QCOMPARE(fileContent(storePath()), store);
        const Run list = cli({QStringLiteral("list")});
        QCOMPARE(list.lines().size(), 1);
        // No temporary copy is left behind.
        QCOMPARE(QDir(paths::temporaryDirectory()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral(".quorvant_storage.json")});
    }

    // A lock file left empty, garbled or by a dead process blocks nobody.
    void leftoverLocksAreTakenOver_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbled") << QByteArray("\x01\x02garbage\nnot a pid\n");
        QTest::newRow("dead process") << QByteArray("999999999\nquorvant-cli\nlocalhost\n");
    }
    void leftoverLocksAreTakenOver() {
        QFETCH(QByteArray, content);
        QDir().mkpath(paths::temporaryDirectory());
        QFile lock(paths::temporaryDirectory() + QLatin1Char('/') + QString::fromLatin1(DataLock::fileName));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
        lock.close();
        const Run added = cli({QStringLiteral("add"), kLink});
        QVERIFY2(added.status == 0, qPrintable(added.err));
        QCOMPARE(cli({QStringLiteral("list")}).lines().size(), 1);
    }

    // A lock that cannot be made is told apart from one another process holds; a read-only data
    // folder still lists the accounts and shows their codes.
    void readOnlyDataStillShowsCodes() {
        QCOMPARE(cli({QStringLiteral("add"), kLink}).status, 0);
        const Run code = cli({QStringLiteral("code")});
        QCOMPARE(code.status, 0);
        ReadOnlyFolder cache(m_dirs->cacheHome());
        ReadOnlyFolder data(m_dirs->dataHome());
        if (!cache.ok() || !data.ok())
            QSKIP("cannot make a read-only folder here");

        const Run refused =
            cli({QStringLiteral("add"), QStringLiteral("otpauth://totp/B:b?secret=JBSWY3DP")});
        QCOMPARE(refused.status, 4);
        QVERIFY2(refused.err.contains(QLatin1String("cannot write the data")), qPrintable(refused.err));
        QVERIFY(!refused.err.contains(QLatin1String("held by")));

        const Run list = cli({QStringLiteral("list")});
        QCOMPARE(list.status, 0);
        QCOMPARE(list.lines().size(), 1);
        const Run again = cli({QStringLiteral("code")});
        QCOMPARE(again.status, 0);
        QCOMPARE(again.lines().size(), 1);
        QVERIFY2(again.lines().first().section(QLatin1Char('\t'), 2, 2) != QLatin1String("-"),
                 qPrintable(again.out));
    }

    // An unreadable storage file is a failure with its reason, not a list of "-".
    void unreadableStoreIsAFailure() {
        QCOMPARE(cli({QStringLiteral("add"), kLink}).status, 0);
        QFile store(storePath());
        QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store.write("bm90IHRoZSBzdG9yZQ==\n");
        store.close();
        for (const QStringList &args :
             {QStringList{QStringLiteral("code")}, QStringList{QStringLiteral("export")}}) {
            const Run r = cli(args);
            QCOMPARE(r.status, 4);
            QVERIFY2(r.err.contains(storePath()), qPrintable(r.err));
            QCOMPARE(r.out, QString());
        }
        QCOMPARE(fileContent(storePath()), QByteArray("bm90IHRoZSBzdG9yZQ==\n"));
    }

    // Data a newer build wrote (a higher store layout or database version, whatever its version
    // text) is refused by every command with status 4, read by none, changed by none.
    void newerDataIsRefusedUntouched_data() {
        QTest::addColumn<bool>("newerStore");
        QTest::newRow("store layout") << true;
        QTest::newRow("database version") << false;
    }
    void newerDataIsRefusedUntouched() {
        QFETCH(bool, newerStore);
        QCOMPARE(cli({QStringLiteral("add"), kLink}).status, 0);
        const QString db = databasePath(*m_dirs);
        if (newerStore) {
            SecureStoragePlugin plugin(storePath());
            plugin.setSecret(storageSecret());
            QCoro::waitFor(plugin.write(QStringLiteral("storeLayout"), QStringLiteral("2")));
        } else {
            QCOMPARE(
                QProcess::execute(QStringLiteral("sqlite3"), {db, QStringLiteral("PRAGMA user_version = 2")}),
                0);
        }
        const QByteArray storeBefore = fileContent(storePath());
        const QByteArray dbBefore = fileContent(db);
        const QStringList commands[] = {{QStringLiteral("list")},
                                        {QStringLiteral("code")},
                                        {QStringLiteral("export")},
                                        {QStringLiteral("add"), kLink}};
        for (const QStringList &args : commands) {
            const Run r = cli(args);
            QCOMPARE(r.status, 4);
            QVERIFY2(r.err.contains(QLatin1String("newer version")) &&
                         r.err.contains(newerStore ? storePath() : db),
                     qPrintable(r.err));
            QCOMPARE(r.out, QString());
        }
        QCOMPARE(fileContent(storePath()), storeBefore);
        QCOMPARE(fileContent(db), dbBefore);
    }

    // QR codes of secrets are owner-only, and a symbolic link planted where one goes is replaced,
    // never written through.
    void exportedPngsArePrivateAndNeverFollowLinks() {
        QCOMPARE(cli({QStringLiteral("add"), QStringLiteral("-")}, kLink.toUtf8() + '\n').status, 0);
        const QString dir = m_dirs->root() + QStringLiteral("/png");
        const QString victim = m_dirs->root() + QStringLiteral("/victim");
        QFile victimFile(victim);
        QVERIFY(victimFile.open(QIODevice::WriteOnly));
        victimFile.write("keep me");
        victimFile.close();
        QVERIFY(QDir().mkpath(dir));
        const QString png = dir + QStringLiteral("/quorvant-export-1.png");
        QVERIFY(QFile::link(victim, png));

        const Run exported = cli({QStringLiteral("export"), QStringLiteral("--png"), dir});
        QCOMPARE(exported.status, 0);
        QCOMPARE(fileContent(victim), QByteArray("keep me"));
        QFileInfo info(png);
        QVERIFY(!info.isSymLink());
        QVERIFY(fileContent(png).startsWith("\x89PNG"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(png).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        // A new folder is the owner's alone; a folder that is a link is refused.
        const QString fresh = m_dirs->root() + QStringLiteral("/new/png");
        QCOMPARE(cli({QStringLiteral("export"), QStringLiteral("--png"), fresh}).status, 0);
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        const QString linked = m_dirs->root() + QStringLiteral("/linked");
        QVERIFY(QFile::link(m_dirs->root() + QStringLiteral("/elsewhere"), linked));
        QVERIFY(QDir().mkpath(m_dirs->root() + QStringLiteral("/elsewhere")));
        const Run refused = cli({QStringLiteral("export"), QStringLiteral("--png"), linked});
        QCOMPARE(refused.status, 4);
        QVERIFY(QDir(m_dirs->root() + QStringLiteral("/elsewhere")).isEmpty());
    }

    // Wrong usage never prints the arguments, which may carry a secret.
    void usageErrorsDoNotEchoSecrets() {
        for (const QStringList &args :
             {QStringList{QStringLiteral("add"), kLink, QStringLiteral("extra")}, QStringList{kLink},
              QStringList{QStringLiteral("import"), kLink, kLink}}) {
            const Run r = cli(args);
            QCOMPARE(r.status, 2);
            QVERIFY2(!r.err.contains(QLatin1String("JBSWY3DPEHPK3PXP")), qPrintable(r.err));
        }
    }

    // A rename killed at any moment (right after the storage file changes, or at times spread
    // over it) leaves the account under its old label or its new one, whole: one row, its secret
    // under its id and none under the other, the right code. 1,000 other accounts make the
    // storage file's save long enough to be hit.
    void killedRenameLeavesOneWholeAccount() {
        QList<MigrationEntry> others;
        for (int i = 0; i < 1000; ++i)
            others.append(entry(i, 0));
        QCOMPARE(cli({QStringLiteral("import"), QStringLiteral("-")},
                     OtpAuthMigration().encode(others).toUtf8() + '\n')
                     .status,
                 0);
        QCOMPARE(cli({QStringLiteral("add"), kLink}).status, 0);
        const QString newId = QString::fromLatin1(QByteArray("Renamed:alice").toBase64());
        const QString templateRoot = m_dirs->root() + QStringLiteral("/template");
        QVERIFY(QDir().mkpath(templateRoot));
        QCOMPARE(
            QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), m_dirs->cacheHome(),
                                                     m_dirs->dataHome(), templateRoot + QStringLiteral("/")}),
            0);
        const QStringList renameArgs{QStringLiteral("rename"), kAliceId, QStringLiteral("Renamed"),
                                     QStringLiteral("alice")};
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(cli(renameArgs).status, 0);
        const qint64 fullRun = timer.elapsed();

        int asBefore = 0, asAfter = 0;
        for (int round = 0; round < 20; ++round) {
            QVERIFY(restoreTemplate(*m_dirs, templateRoot));
            QVERIFY(runAndKill(renameArgs, {}, round % 2 == 0, fullRun));

            const QDateTime now = QDateTime::currentDateTimeUtc();
            const Run codes = cli({QStringLiteral("code")});
            const QDateTime later = QDateTime::currentDateTimeUtc();
            QCOMPARE(codes.status, 0);
            QCOMPARE(codes.lines().size(), 1001);
            QHash<QString, QString> shown;
            for (const QString &line : codes.lines())
                shown.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 2, 2));
            const bool renamed = shown.contains(newId);
            QVERIFY2(renamed != shown.contains(kAliceId), qPrintable(QStringLiteral("round %1").arg(round)));
            (renamed ? asAfter : asBefore)++;
            const QHash<QString, QString> secrets =
                storedValues({kAliceId, newId, QStringLiteral("pendingExternalSave")});
            QCOMPARE(secrets.keys(), QStringList{renamed ? newId : kAliceId});
            const MigrationEntry alice{QStringLiteral("JBSWY3DPEHPK3PXP"),
                                       QStringLiteral("alice"),
                                       QStringLiteral("ACME"),
                                       QStringLiteral("SHA1"),
                                       6,
                                       30};
            const QString code = shown.value(renamed ? newId : kAliceId);
            QVERIFY(code == expectedCode(alice, now) || code == expectedCode(alice, later));
        }
        qInfo("Killed renames that left the old label: %d, the new one: %d", asBefore, asAfter);
    }

    // The data folders are the owner's alone, and stale temporary copies of the store go away.
    void dataIsPrivate() {
        QCOMPARE(cli({QStringLiteral("add"), kLink}).status, 0);
        struct stat st {};
        const QString db = databasePath(*m_dirs);
        QCOMPARE(::stat(QFile::encodeName(db).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(db).absolutePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));

        // A killed save leaves its temporary copy; the next writer removes it.
        const QString leftover =
            paths::temporaryDirectory() + QStringLiteral("/..quorvant_storage.json.Ab12Cd");
        QFile copy(leftover);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(fileContent(storePath()));
        copy.close();
        QCOMPARE(cli({QStringLiteral("add"), QStringLiteral("otpauth://totp/B:b?secret=JBSWY3DP")}).status,
                 0);
        QVERIFY(!QFile::exists(leftover));
    }
};

QTEST_GUILESS_MAIN(TestCliFaults)
#include "tst_cli_faults.moc"
