// quorvant-cli backup, restore and import of files, as a user runs them: separate processes on
// temporary data folders, codes checked against oathtool.
#include "cli_run.h"
#include "task_runner.h"
#include "temp_dirs.h"

#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "utils/account_files/backup_file.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <memory>

#include <csignal>

#include <sys/stat.h>

using namespace qv;

namespace {

using test::Run;
using test::runProgram;

// Kept without a line end: the tests add '\n' when they feed it to --password-stdin, while
// writeBackup and the search of the terminal output need the bare text.
const QByteArray kPassword = "a long enough password";

// With dirs left null the program works on the folder of the test's m_dirs; a test with a second
// folder passes that folder's address in each call meant for it.
Run cli(const QStringList &args, const QByteArray &input = {}, const test::TempDataDirs *dirs = nullptr) {
    return runProgram(QStringLiteral(QV_CLI_PATH), args, input, dirs);
}

// One account whose parameters feed both the link given to `add` and the arguments given to
// oathtool, so the two sides compute their codes from the same data.
struct Sample {
    QString label;
    QString secret;
    QString algorithm;
    int digits;
    int period;
    QString link() const {
        // The label's ':' stays literal as the separator of issuer and name; the rest is
        // percent-encoded, so Cyrillic becomes plain ASCII. The three texts go in as one pass.
        // Each later arg() then fills the lowest-numbered marker left, so %4 and %5 are taken
        // before the "%40" of alice%40example.com or the "%91" inside Банк.
        return QStringLiteral("otpauth://totp/%1?secret=%2&algorithm=%3&digits=%4&period=%5")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(label, ":")), secret, algorithm)
            .arg(digits)
            .arg(period);
    }
};

// No two samples share an algorithm, a digit count or a period, so a backup that lost one of these
// would show in the codes. The tests lean on the order and the number: "backed up 3 accounts" is
// matched as text, at(1) is the Hooli:bob that sameLabelOtherSecretIsKeptTwice collides with, and
// at(0) must have six digits for killedRestoreLeavesTheAccountsWhole.
const QList<Sample> kSamples{
    {QStringLiteral("ACME:alice@example.com"), QStringLiteral("JBSWY3DPEHPK3PXP"), QStringLiteral("SHA1"), 6,
     30},
    {QStringLiteral("Hooli:bob"), QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"),
     QStringLiteral("SHA256"), 8, 60},
    {QStringLiteral("Банк:Иван"), QStringLiteral("MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U"),
     QStringLiteral("SHA512"), 7, 45},
};

// The clock is passed in with --now, so the code for a moment already past can still be computed
// after the program has answered.
QString oathtoolAt(const Sample &s, qint64 time) {
    return runProgram(QStringLiteral("oathtool"),
                      {QStringLiteral("--totp=") + s.algorithm, QStringLiteral("--base32"),
                       QStringLiteral("-d"), QString::number(s.digits), QStringLiteral("-s"),
                       QString::number(s.period), QStringLiteral("--now=@") + QString::number(time),
                       s.secret})
        .out.trimmed();
}

// A file that is missing or cannot be opened reads as empty bytes, so callers get no separate sign
// of it.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content: Truncate matters for the shortened files, which would otherwise keep
// their old tail.
void putFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The storage file and the database of a data folder, to show that nothing changed.
QByteArray dataOf(const test::TempDataDirs &dirs) {
    // The two files are joined with no mark between them; the result serves to compare two moments
    // of the same folder, not to be parsed.
    return fileBytes(dirs.cacheHome() + QStringLiteral("/ru.quorvant.qv/") +
                     QString::fromLatin1(SecureStoragePlugin::fileName)) +
           fileBytes(dirs.dataHome() + QStringLiteral("/ru.quorvant.qv/databases/QuorvantDatabase.db"));
}

// Label to code, as `code` shows them.
QHash<QString, QString> codesOf(const Run &run) {
    // Lines are split at tabs: field 0 is skipped, field 1 is the key and field 2 the code. Equal
    // labels would fall into one entry, so comparing the size with the number of samples also
    // proves the labels distinct.
    QHash<QString, QString> codes;
    for (const QString &line : run.lines())
        codes.insert(line.section(QLatin1Char('\t'), 1, 1), line.section(QLatin1Char('\t'), 2, 2));
    return codes;
}

} // namespace

// Runs the real program and judges it by exit status, output and the files it leaves. init gives
// each test, and each data row, a fresh folder in m_dirs. The usual path is backUpSamples there,
// then restore or import into a second folder named other, then a comparison of `list`, `code` or
// the raw bytes of the data. The helpers finish one process before the next starts, except where a
// test has to kill or type into a running one.
class TestCliFiles : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDirs> m_dirs;
    // Just a path until a backup is written to it, which lets tests check that a refused backup
    // created no file.
    QString m_backup;

    // The samples stored in the current data folder and backed up to m_backup.
    void backUpSamples() {
        // The accounts go in through `add`, so the backup reads what the program itself stored.
        for (const Sample &s : kSamples)
            QCOMPARE(cli({QStringLiteral("add"), s.link()}).status, 0);
        const Run r =
            cli({QStringLiteral("backup"), QStringLiteral("--password-stdin"), m_backup}, kPassword + '\n');
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QLatin1String("backed up 3 accounts")), qPrintable(r.out));
    }

private Q_SLOTS:
    void init() {
        m_dirs = std::make_unique<test::TempDataDirs>();
        m_backup = m_dirs->root() + QStringLiteral("/accounts.qvbackup");
    }
    // QtTest calls this after a failed test too, so the folder of one test does not linger into
    // the next.
    void cleanup() { m_dirs.reset(); }

    // Backed up in one data folder, restored into an empty one: every code is oathtool's.
    void backupRestoresElsewhereWithTheSameCodes() {
        backUpSamples();
        struct stat info {};
        // stat is a C call and needs the path in the file system's own encoding.
        QCOMPARE(::stat(QFile::encodeName(m_backup).constData(), &info), 0);
        // The mask drops the file type bits and keeps the permissions. 0600 means read and write
        // for the owner alone, since the file carries the secrets of all accounts.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        // Taken before the second folder exists; it is the expected listing after the first
        // restore and after the repeated one.
        const QStringList listed = cli({QStringLiteral("list")}).lines();

        const test::TempDataDirs other;
        const Run restored = cli({QStringLiteral("restore"), QStringLiteral("--password-stdin"), m_backup},
                                 kPassword + '\n', &other);
        QVERIFY2(restored.status == 0, qPrintable(restored.err));
        QVERIFY2(restored.out.startsWith(QLatin1String("added 3\n")), qPrintable(restored.out));
        // A note about service accounts goes to stderr even though the restore succeeds, so stderr
        // is not expected to be empty here.
        QVERIFY(restored.err.contains(QLatin1String("service accounts")));
        QCOMPARE(cli({QStringLiteral("list")}, {}, &other).lines(), listed);

        QHash<QString, QString> shown;
        qint64 before = 0, after = 0;
        // Codes change with time, so the clock is read on both sides of the call. Equal seconds
        // mean that one moment covers the whole run; otherwise it is tried again, three times at
        // most.
        for (int attempt = 0; attempt < 3; ++attempt) {
            before = QDateTime::currentSecsSinceEpoch();
            shown = codesOf(cli({QStringLiteral("code")}, {}, &other));
            after = QDateTime::currentSecsSinceEpoch();
            if (before == after)
                break;
        }
        QCOMPARE(shown.size(), kSamples.size());
        for (const Sample &s : kSamples) {
            const QString code = shown.value(s.label);
            // If no attempt fitted into one second, the run may have crossed a step: with a period
            // of 30, second 59 is in step 1 and second 60 in step 2. Either end is therefore
            // accepted.
            QVERIFY2(code == oathtoolAt(s, before) || code == oathtoolAt(s, after),
                     qPrintable(s.label + QStringLiteral(": ") + code));
        }

        // Restored again: everything is there already, nothing is added.
        const Run again = cli({QStringLiteral("restore"), QStringLiteral("--password-stdin"), m_backup},
                              kPassword + '\n', &other);
        QCOMPARE(again.status, 0);
        QVERIFY2(again.out.startsWith(QLatin1String("added 0\nalready there 3\n")), qPrintable(again.out));
        QCOMPARE(cli({QStringLiteral("list")}, {}, &other).lines(), listed);
    }

    // Same label, other secret: both are kept, the restored one under "name (2)".
    void sameLabelOtherSecretIsKeptTwice() {
        backUpSamples();
        const test::TempDataDirs other;
        // The label of the second sample with a different secret, so matching by label alone would
        // wrongly take the two for one account.
        QCOMPARE(cli({QStringLiteral("add"), QStringLiteral("otpauth://totp/Hooli:bob?secret=MFRGGZDF")}, {},
                     &other)
                     .status,
                 0);
        // import is given the backup here instead of restore, which also shows that it recognises
        // such a file and takes the password the same way.
        const Run r = cli({QStringLiteral("import"), QStringLiteral("--password-stdin"), m_backup},
                          kPassword + '\n', &other);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QLatin1String("Hooli: bob -> Hooli: bob (2)")), qPrintable(r.out));
        const QStringList list = cli({QStringLiteral("list")}, {}, &other).lines();
        // One account was there and three came from the backup; none replaced another.
        QCOMPARE(list.size(), 4);
        QVERIFY(list.join('\n').contains(QLatin1String("\tHooli\tbob (2)")));
    }

    // Refused files: a clear message, exit status 2, and the data exactly as it was.
    void refusedFilesChangeNothing_data() {
        QTest::addColumn<int>("flip"); // position of a flipped byte, from the end when negative
        QTest::addColumn<int>("keep"); // bytes kept, all when 0
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password")
            << 0 << 0 << QByteArray("wrong password!") << QStringLiteral("wrong password");
        // Each offset has to land in the part its row is named for, so a change of the backup's
        // layout calls for new numbers here.
        QTest::newRow("magic") << 2 << 0 << kPassword << QStringLiteral("not a Quorvant backup");
        QTest::newRow("header") << 11 << 0 << kPassword << QStringLiteral("damaged");
        QTest::newRow("salt") << 20 << 0 << kPassword << QStringLiteral("damaged");
        QTest::newRow("nonce") << 33 << 0 << kPassword << QStringLiteral("damaged");
        QTest::newRow("ciphertext") << 90 << 0 << kPassword << QStringLiteral("damaged");
        QTest::newRow("tag") << -3 << 0 << kPassword << QStringLiteral("damaged");
        QTest::newRow("truncated header") << 0 << 40 << kPassword << QStringLiteral("damaged");
        QTest::newRow("truncated body") << 0 << -1 << kPassword << QStringLiteral("damaged");
        // Position 8 also selects another mask in the test body, 0x03 in place of 0x40; moving
        // this row means changing that condition too.
        QTest::newRow("newer version") << 8 << 0 << kPassword << QStringLiteral("newer version");
    }
    void refusedFilesChangeNothing() {
        QFETCH(int, flip);
        QFETCH(int, keep);
        QFETCH(QByteArray, password);
        QFETCH(QString, message);
        backUpSamples();
        QByteArray file = fileBytes(m_backup);
        if (flip != 0) {
            // A negative position counts from the end: -3 in a file of 300 bytes is index 297.
            // Zero stands for no flip, so the first byte cannot be chosen.
            const int at = flip < 0 ? file.size() + flip : flip;
            file[at] = char(file.at(at) ^ (flip == 8 ? 0x03 : 0x40));
        }
        // A positive keep is a length, so 40 leaves the first 40 bytes; a negative one is cut from
        // the end, so -1 drops just the last byte.
        if (keep != 0)
            file = file.left(keep > 0 ? keep : file.size() + keep);
        putFile(m_backup, file);

        const test::TempDataDirs other;
        // The folder gets an account first, so there is existing data that a half-done restore
        // could disturb.
        QCOMPARE(cli({QStringLiteral("add"), kSamples.at(1).link()}, {}, &other).status, 0);
        const QByteArray before = dataOf(other);
        // Both commands read backups the same way; import is run where the reading starts apart.
        const bool both = message == QLatin1String("wrong password") || flip == 2;
        for (const QString &command : both ? QStringList{QStringLiteral("restore"), QStringLiteral("import")}
                                           : QStringList{QStringLiteral("restore")}) {
            const Run r =
                cli({command, QStringLiteral("--password-stdin"), m_backup}, password + '\n', &other);
            QCOMPARE(r.status, 2);
            // The wording is checked for restore alone; import is held to the status, the empty
            // stdout and the unchanged data.
            if (command == QLatin1String("restore"))
                QVERIFY2(r.err.contains(message), qPrintable(r.err));
            QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        }
        QCOMPARE(dataOf(other), before);
    }

    void linksAndOtherFilesStillImport() {
        // A link still goes the link's way.
        const Run link =
            cli({QStringLiteral("import"), QStringLiteral("otpauth-migration://offline?data=AAAA")});
        // A refused link ends with 1 and a refused file with 2, so the status tells which way the
        // argument was taken.
        QCOMPARE(link.status, 1);
        // A file that is no file of accounts.
        const QString text = m_dirs->root() + QStringLiteral("/notes.txt");
        putFile(text, "shopping list\n");
        const Run other = cli({QStringLiteral("import"), text});
        QCOMPARE(other.status, 2);
        QVERIFY2(other.err.contains(QLatin1String("not a file of accounts")), qPrintable(other.err));
        const Run missing = cli({QStringLiteral("restore"), m_dirs->root() + QStringLiteral("/none")});
        QCOMPARE(missing.status, 2);
        // Nothing to back up, and no password on the command line.
        QCOMPARE(
            cli({QStringLiteral("backup"), QStringLiteral("--password-stdin"), m_backup}, kPassword + '\n')
                .status,
            2);
        // No account was ever stored in this test's folder, and the refusal must not leave an
        // empty backup behind.
        QVERIFY(!QFile::exists(m_backup));
        QCOMPARE(cli({QStringLiteral("backup"), m_backup, QStringLiteral("secret")}).status, 2);
    }

    // A backup shows every secret to whoever has its password: with a PIN set, it asks for it.
    void backupIsBehindThePin() {
        backUpSamples();
        // The first backup proved that the command works without a PIN; its file has to go, or the
        // check for a missing file below would mean nothing.
        QFile::remove(m_backup);
        // Sets the PIN by writing straight into the storage file of the current folder, with the
        // same secret source as the app's code, before the program is started.
        SecureStoragePlugin plugin(paths::temporaryDirectory() + QLatin1Char('/') +
                                   QString::fromLatin1(SecureStoragePlugin::fileName));
        plugin.setSecret(storageSecret());
        test::runTask(plugin.write(storage_key::userPassword, QStringLiteral("2468")));
        const Run refused =
            cli({QStringLiteral("backup"), QStringLiteral("--password-stdin"), m_backup}, kPassword + '\n');
        // 5 sets the missing PIN apart from the 2 used for refused files and arguments.
        QCOMPARE(refused.status, 5);
        QVERIFY(!QFile::exists(m_backup));
    }

    // A restore of 600 accounts killed at many moments, the first right after the storage file
    // changed: the next command finds the accounts as before or as restored, each with its code.
    void killedRestoreLeavesTheAccountsWhole() {
        QList<ExternalAccount> many;
        // Service and user differ in each account, while the secret's last letter runs from A to Z
        // and repeats after 26; all the secrets stay valid base32 of 16 characters.
        for (int i = 0; i < 600; ++i)
            many.append(ExternalAccount{QStringLiteral("Service %1").arg(i), QStringLiteral("user%1").arg(i),
                                        QStringLiteral("JBSWY3DPEHPK3PX%1").arg(QChar(u'A' + i % 26)),
                                        QStringLiteral("sha1:6:30")});
        // Written in this process by the backup code itself, which spares 600 runs of `add`.
        putFile(m_backup, writeBackup(many, QString::fromLatin1(kPassword), BackupKdf{10, 8, 1}));
        // This one account is the state before the restore, so the possible outcomes are 1 account
        // or 601.
        QCOMPARE(cli({QStringLiteral("add"), kSamples.at(0).link()}).status, 0);
        const QString store = m_dirs->cacheHome() + QStringLiteral("/ru.quorvant.qv/") +
                              QString::fromLatin1(SecureStoragePlugin::fileName);
        const QString template_ = m_dirs->root() + QStringLiteral("/template");
        // The targets do not exist yet, so cp creates them as the copies themselves, ending in
        // "templatec" and "templated".
        QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                                   {QStringLiteral("-a"), m_dirs->cacheHome(), template_ + "c"}),
                 0);
        QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                                   {QStringLiteral("-a"), m_dirs->dataHome(), template_ + "d"}),
                 0);
        int asBefore = 0, asRestored = 0;
        for (int round = 0; round < 8; ++round) {
            // The folders must be gone before copying: cp -a into an existing folder would place
            // the copy inside it.
            QCOMPARE(QProcess::execute(QStringLiteral("rm"),
                                       {QStringLiteral("-rf"), m_dirs->cacheHome(), m_dirs->dataHome()}),
                     0);
            QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                                       {QStringLiteral("-a"), template_ + "c", m_dirs->cacheHome()}),
                     0);
            QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                                       {QStringLiteral("-a"), template_ + "d", m_dirs->dataHome()}),
                     0);
            // Read after the copy and before the start, so a later difference can come only from
            // the restore.
            const QDateTime storeTime = QFileInfo(store).lastModified();
            // Started directly because cli() returns when the program has ended, and here it must
            // still be running.
            QProcess p;
            p.start(QStringLiteral(QV_CLI_PATH),
                    {QStringLiteral("restore"), QStringLiteral("--password-stdin"), m_backup});
            QVERIFY(p.waitForStarted());
            p.write(kPassword + '\n');
            p.closeWriteChannel();
            // The loop polls without blocking and ends when the process does, when 20 seconds
            // pass, or at the moment chosen for the round: round 0 stops at a changed file time,
            // round 3 after 60 ms, round 7 after 140 ms.
            QElapsedTimer wait;
            wait.start();
            // Even rounds: as soon as the new secrets are saved; odd ones: a little later each time.
            while (
                !p.waitForFinished(0) && wait.elapsed() < 20000 &&
                (round % 2 == 0 ? QFileInfo(store).lastModified() == storeTime : wait.elapsed() < 20 * round))
                QThread::usleep(200);
            // The id is 0 once the process has ended, and kill(0, ...) would signal the whole
            // process group, this test included.
            if (const qint64 pid = p.processId(); pid > 0)
                ::kill(pid_t(pid), SIGKILL);
            // Collects the killed process, so that the next command does not run beside it.
            p.waitForFinished();

            const Run codes = cli({QStringLiteral("code")});
            QCOMPARE(codes.status, 0);
            const QStringList lines = codes.lines();
            // Any number between 1 and 601 would be a restore applied in part.
            QVERIFY2(lines.size() == 1 || lines.size() == 601, qPrintable(QString::number(lines.size())));
            (lines.size() == 1 ? asBefore : asRestored)++;
            // All accounts here use six digits, so a line with anything else is an account whose
            // code could not be made from its secret.
            for (const QString &line : lines)
                QVERIFY2(line.section(QLatin1Char('\t'), 2, 2).size() == 6, qPrintable(line));
        }
        qInfo("Killed restores that left the data as before: %d, as restored: %d", asBefore, asRestored);
        // At least one kill must have come early enough to matter. No such demand is made of
        // asRestored, which depends on the speed of the machine.
        QVERIFY(asBefore > 0);
    }

    // On a terminal the password is asked twice and never echoed.
    void passwordIsTypedOnTheTerminalWithoutEcho() {
        for (const Sample &s : kSamples)
            QCOMPARE(cli({QStringLiteral("add"), s.link()}).status, 0);
        QProcess p;
        // script provides the pseudo-terminal that the prompts need; -e passes on the program's
        // exit status and -f flushes its output at once, so a prompt is seen while it waits.
        p.start(QStringLiteral("script"),
                {QStringLiteral("-qefc"), QStringLiteral(QV_CLI_PATH " backup '%1'").arg(m_backup),
                 QStringLiteral("/dev/null")});
        QVERIFY(p.waitForStarted());
        QByteArray seen;
        // Each answer waits for its prompt, since text typed before echo is switched off would be
        // shown by the terminal itself. What was read piles up in seen, so the two prompts must
        // differ.
        for (const QByteArray prompt :
             {QByteArray("New backup password: "), QByteArray("The password again: ")}) {
            QElapsedTimer wait;
            wait.start();
            while (!seen.contains(prompt) && wait.elapsed() < 20000 && p.state() == QProcess::Running) {
                p.waitForReadyRead(200);
                seen += p.readAllStandardOutput();
            }
            QVERIFY2(seen.contains(prompt), seen.constData());
            p.write(kPassword + '\n');
        }
        p.closeWriteChannel();
        const Run r = test::finishRun(p);
        QCOMPARE(r.status, 0);
        // Output is split between what the loop read and what finishRun collected, so the search
        // covers both joined together.
        QVERIFY2(!(seen + r.out.toUtf8()).contains(kPassword), (seen + r.out.toUtf8()).constData());
        // Restoring with the same password over stdin proves that the typed one was taken exactly,
        // without a stray line end.
        const test::TempDataDirs other;
        QCOMPARE(cli({QStringLiteral("restore"), QStringLiteral("--password-stdin"), m_backup},
                     kPassword + '\n', &other)
                     .status,
                 0);
    }
};

QTEST_GUILESS_MAIN(TestCliFiles)
#include "tst_cli_files.moc"
