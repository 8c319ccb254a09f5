// Data folders left by earlier builds (tests/upgrade/data, made by make-fixture.sh) open in this
// build with everything the user left there: each external account's code as oathtool computes
// it, the service account, the PIN, the settings, the customer's branding and logo, the order and
// names of the accounts and the sign-in activity, and nothing refused as damaged or newer.
//
// The storage and the database pick their files once per process, so each folder is read by a
// child run of this program (QV_UPGRADE_READ) and by quorvant-cli, on a copy of the folder.

#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/activity_log.h"
#include "data/database/database.h"
#include "shell/window_placement.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/auto_lock.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/pin_to_approve_setting.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <iostream>

using namespace qv;
using namespace qv::test;

namespace {

using Manifest = QList<QStringList>;

// Each line is one record: tab-separated fields, the first naming its kind. A file that cannot be
// opened gives an empty manifest, which folders() rejects because it has no external accounts.
Manifest readManifest(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Manifest lines;
    // Only empty lines are dropped. Empty fields within a line stay, so the later fields keep
    // their positions.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.append(line.split(QLatin1Char('\t')));
    return lines;
}

// The rows keep their kind at index 0, so field numbers are the same as in the manifest line.
QList<QStringList> rowsOf(const Manifest &manifest, const QString &kind) {
    QList<QStringList> rows;
    for (const QStringList &fields : manifest)
        if (fields.value(0) == kind)
            rows.append(fields);
    return rows;
}

// Takes the first row of the kind and joins what follows the kind with tabs again. A missing row
// and an empty value look the same here, so callers that must tell them apart ask rowsOf().
QString valueOf(const Manifest &manifest, const QString &kind) {
    const auto rows = rowsOf(manifest, kind);
    return rows.isEmpty() ? QString() : rows.first().mid(1).join(QLatin1Char('\t'));
}

// What this build reads from the data folder the standard locations name, as the app reads it.
int readBack() {
    // Flushes after each write, so the rows printed before a crash still reach the parent process.
    std::cout.setf(std::ios::unitbuf);
    const auto say = [](const QStringList &fields) {
        std::cout << fields.join(QLatin1Char('\t')).toStdString() << "\n";
    };
    try {
        // The fixtures' sign-in activity is from their day; today's clock would age it out.
        clock::setOverride([] { return QDateTime(QDate(2026, 12, 18), QTime(3, 0), Qt::UTC); });
        SecureKeyValueStorage &store = SecureKeyValueStorage::instance();
        // A missing PIN is printed as an empty field and then fails the parent's comparison.
        say({QStringLiteral("pin"),
             runTask(store.readChecked(storage_key::userPassword)).value_or(QString())});
        for (const Account &account : runTask(DatabaseProvider::db().getAccounts())) {
            const QString id = account.accountId.value_or(QString());
            say({QStringLiteral("name"), id, account.scope.value_or(QString()),
                 account.identity.value_or(QString())});
            // External accounts are skipped because folders() checks their secrets through the
            // codes they produce.
            if (account.key != QStringLiteral("otpauth"))
                say({QStringLiteral("otpKey"), id,
                     runTask(store.readChecked(storage_key::otpKey(id))).value_or(QString())});
        }

        // Must finish before the static fields below are read.
        runTask(CustomerParams::init());
        say({QStringLiteral("customer.scope"), CustomerParams::scope.value_or(QString())});
        // Printed as bare hexadecimal to match the manifest: 0xFF00AA88 becomes "ff00aa88".
        say({QStringLiteral("customer.iconColor"),
             CustomerParams::iconColor ? QString::number(*CustomerParams::iconColor, 16) : QString()});
        say({QStringLiteral("customer.logoSha256"),
             QString::fromLatin1(QCryptographicHash::hash(CustomerParams::logo.value_or(QByteArray()),
                                                          QCryptographicHash::Sha256)
                                     .toHex())});
        // The hash above covers the stored bytes; this row tells whether they also give an image
        // that can be shown.
        say({QStringLiteral("customer.logoShown"),
             CustomerParams::logoImage().isNull() ? QStringLiteral("no") : QStringLiteral("yes")});

        AutoLock lock;
        runTask(lock.loadTimeout());
        say({QStringLiteral("autoLockTimeout"), QString::number(lock.timeoutSeconds())});
        // With no saved placement no row is printed. A placement without a position prints -1,-1,
        // which cannot match a recorded one such as 40,60,420,760.
        if (const auto placement = runTask(WindowPlacement::restore())) {
            const QPoint at = placement->position.value_or(QPoint(-1, -1));
            say({QStringLiteral("windowGeometry"), WindowPlacement::format(QRect(at, placement->size))});
        }

        AccountBloc bloc;
        // Joined with commas, as the fixture writer joins the ids in its order row.
        say({QStringLiteral("order"), runTask(bloc.externalOrder()).join(QLatin1Char(','))});
        say({QStringLiteral("accountSort"), runTask(bloc.accountSortChoice())});
        say({QStringLiteral("codesInList"),
             runTask(bloc.codesInList()) ? QStringLiteral("true") : QStringLiteral("false")});
        // The setting is read from storage by load(), so checked() is asked only afterwards.
        PinToApproveSetting pinToApprove;
        runTask(pinToApprove.load());
        say({QStringLiteral("pinToApprove"),
             pinToApprove.checked() ? QStringLiteral("true") : QStringLiteral("false")});
        // The rows have the same four fields as the manifest's activity rows, so the parent can
        // compare them whole.
        for (const ActivityEntry &entry : runTask(ActivityLog::instance().entries()))
            say({QStringLiteral("activity"), entry.accountId, entry.requestId,
                 activityOutcomeName(entry.outcome)});
    } catch (const std::exception &e) {
        // Any standard exception ends the reading with this row and status 1. The parent then
        // fails and shows the output, reason included.
        say({QStringLiteral("refused"), QString::fromUtf8(e.what())});
        return 1;
    }
    return 0;
}

// The status stays -1 for a program that timed out or ended abnormally, which matches neither of
// the exit codes the test expects, 0 and 5.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

} // namespace

// Runs once for each fixture folder. useCopyOf() has to come first, because it fills the
// environment that run() and cli() hand to the programs they start.
class TestUpgradeData : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QProcessEnvironment m_env;

    // A fresh copy of the fixture as the data folder of the programs started next.
    void useCopyOf(const QString &fixture) {
        const QString home = m_root.path() + QStringLiteral("/") + QFileInfo(fixture).fileName();
        // Clears what an earlier run of the same fixture left, as QFile::copy below refuses to
        // overwrite a file.
        QDir(home).removeRecursively();
        m_env = QProcessEnvironment::systemEnvironment();
        // The lower-cased variable name is also the folder's name in the fixture: XDG_DATA_HOME
        // points to xdg_data_home. All four are redirected, even when the fixture has no files for
        // one, so that the programs stay away from the user's own folders.
        for (const char *name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = home + QLatin1Char('/') + QString::fromLatin1(name).toLower();
            QVERIFY(QDir().mkpath(dir));
            // The runtime directory is required to be accessible to its owner alone.
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_env.insert(QString::fromLatin1(name), dir);
        }
        // Hidden files are left out by default, so they are asked for explicitly.
        QDirIterator files(fixture, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString from = files.next();
            const QString relative = QDir(fixture).relativeFilePath(from);
            // Leaves out the manifest and whatever else lies beside the xdg_ folders.
            if (!relative.startsWith(QLatin1String("xdg_")))
                continue;
            const QString to = home + QLatin1Char('/') + relative;
            QVERIFY(QDir().mkpath(QFileInfo(to).absolutePath()));
            QVERIFY(QFile::copy(from, to));
            // The copy inherits the source's permissions. From a read-only checkout the programs
            // would otherwise get files they cannot write.
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // Variables in extra win over those in m_env and apply to this one process only.
    Run run(const QString &program, const QStringList &args, const QByteArray &input = {},
            const QProcessEnvironment &extra = {}) {
        QProcess process;
        QProcessEnvironment env = m_env;
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.start(program, args);
        process.write(input);
        // Gives the program an end of file after the input, so that one reading standard input
        // does not wait for more.
        process.closeWriteChannel();
        Run result;
        // After a minute the default result is returned, with empty output; the QProcess
        // destructor then ends the program.
        if (!process.waitForFinished(60000))
            return result;
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    Run cli(const QStringList &args, const QByteArray &input = {}) {
        return run(QStringLiteral(QV_CLI_PATH), args, input);
    }

    // Computes the expected code for the current time. A row with SHA256, 8 and 30 runs oathtool
    // with --totp=sha256 -d 8 -s 30s, and -b marks the secret as base32.
    static QString oathtool(const QStringList &external) {
        // external: kind, id, secret, algorithm, digits, period
        QProcess p;
        p.start(QStringLiteral("oathtool"),
                {QStringLiteral("--totp=") + external.value(3).toLower(), QStringLiteral("-d"),
                 external.value(4), QStringLiteral("-s"), external.value(5) + QLatin1Char('s'),
                 QStringLiteral("-b"), external.value(2)});
        p.waitForFinished();
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    // Without this check a missing oathtool would only show up later as codes that do not match an
    // empty string.
    void initTestCase() {
        QVERIFY(m_root.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("oathtool")).isEmpty(), "oathtool is needed");
    }

    void folders_data() {
        QTest::addColumn<QString>("fixture");
        const QDir data(sourcePath(QStringLiteral("tests/upgrade/data")));
        const QStringList names = data.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // With no fixtures there would be no rows to run, so an empty folder has to count as a
        // failure.
        QVERIFY(!names.isEmpty());
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << data.filePath(name);
    }

    // Codes and the PIN through quorvant-cli, the rest through the app's own readers.
    void folders() {
        QFETCH(QString, fixture);
        const Manifest manifest = readManifest(fixture + QStringLiteral("/manifest"));
        QVERIFY2(!rowsOf(manifest, QStringLiteral("external")).isEmpty(), "manifest without accounts");
        const QByteArray pin = valueOf(manifest, QStringLiteral("pin")).toUtf8();
        // The refusal check below only makes sense for a folder that has a PIN.
        QVERIFY(!pin.isEmpty());
        useCopyOf(fixture);

        // Every account listed, none refused.
        const Run list = cli({QStringLiteral("list")});
        QVERIFY2(list.status == 0, qPrintable(list.err));
        // The first tab-separated column of each listed line is the account's id.
        QStringList listed;
        for (const QString &line : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            listed.append(line.section(QLatin1Char('\t'), 0, 0));
        const QList<QStringList> services = rowsOf(manifest, QStringLiteral("service"));
        QCOMPARE(services.size(), 1);
        QVERIFY2(listed.contains(services.first().value(1)), qPrintable(list.out));

        // A PIN is kept: codes are refused without it and shown with it.
        const Run withoutPin = cli({QStringLiteral("code")});
        // Status 5 is asked for exactly, so a crash, reported as -1, does not pass for a refusal.
        QVERIFY2(withoutPin.status == 5, qPrintable(withoutPin.out + withoutPin.err));
        for (const QStringList &external : rowsOf(manifest, QStringLiteral("external"))) {
            // The renamed account lives under its new id.
            QString id = external.value(1);
            // A renamed row holds the new id at index 1 and the old one at index 4, while the
            // external row was written before the rename. Manifests without such rows leave the id
            // as it is.
            for (const QStringList &renamed : rowsOf(manifest, QStringLiteral("renamed")))
                if (renamed.value(4) == id)
                    id = renamed.value(1);
            QVERIFY2(listed.contains(id), qPrintable(id + QStringLiteral(" not in\n") + list.out));
            // A code that turns over between the two oathtool runs may be either.
            const QString before = oathtool(external);
            // The PIN travels over standard input as one line, not as an argument.
            const Run code = cli({QStringLiteral("code"), QStringLiteral("--pin-stdin"), id}, pin + '\n');
            const QString after = oathtool(external);
            QVERIFY2(code.status == 0, qPrintable(code.err));
            const QString shown = code.out.section(QLatin1Char('\t'), 2, 2);
            QVERIFY2(shown == before || shown == after,
                     qPrintable(QStringLiteral("%1: %2, oathtool %3").arg(id, shown, before)));
        }
        const Run serviceCode = cli(
            {QStringLiteral("code"), QStringLiteral("--pin-stdin"), services.first().value(1)}, pin + '\n');
        QVERIFY2(serviceCode.status == 0, qPrintable(serviceCode.err));
        // The manifest gives no algorithm, length or period for the service account, so only the
        // shape of its code is checked here; its key is compared further down.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{6,8}$"))
                    .match(serviceCode.out.section(QLatin1Char('\t'), 2, 2))
                    .hasMatch());

        // The app's readers.
        QProcessEnvironment child;
        // This variable makes main() call readBack() instead of the tests. It goes through extra,
        // so m_env stays as the cli() runs need it.
        child.insert(QStringLiteral("QV_UPGRADE_READ"), QStringLiteral("1"));
        // The child uses the same copy as the command-line runs before it, so this also shows that
        // the folder is still readable after them.
        const Run read = run(QCoreApplication::applicationFilePath(), {}, {}, child);
        QVERIFY2(read.status == 0, qPrintable(read.out + read.err));
        Manifest got;
        for (const QString &line : read.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            got.append(line.split(QLatin1Char('\t')));
        QCOMPARE(valueOf(got, QStringLiteral("pin")), QString::fromUtf8(pin));
        // Turns the manifest's service row into the row readBack() prints: the same id and key
        // under the kind otpKey. mid() returns a copy, so the manifest stays unchanged.
        QVERIFY(rowsOf(got, QStringLiteral("otpKey"))
                    .contains(services.first().mid(0, 3).replaceInStrings(QStringLiteral("service"),
                                                                          QStringLiteral("otpKey"))));
        for (const QString &key :
             {QStringLiteral("customer.scope"), QStringLiteral("customer.iconColor"),
              QStringLiteral("customer.logoSha256"), QStringLiteral("autoLockTimeout"),
              QStringLiteral("windowGeometry"), QStringLiteral("order"), QStringLiteral("accountSort"),
              QStringLiteral("codesInList"), QStringLiteral("pinToApprove")}) {
            // An older build may lack a setting, and its manifest then has no such row to compare.
            // The key is put on both sides so that a failure names the setting, as in
            // accountSort=issuer.
            if (!rowsOf(manifest, key).isEmpty())
                QCOMPARE(key + QLatin1Char('=') + valueOf(got, key),
                         key + QLatin1Char('=') + valueOf(manifest, key));
        }
        QCOMPARE(valueOf(got, QStringLiteral("customer.logoShown")), QStringLiteral("yes"));
        // The first four fields, with the kind swapped, are a name row: id, issuer and account
        // name. The old id in the fifth field is left out.
        for (const QStringList &renamed : rowsOf(manifest, QStringLiteral("renamed")))
            QVERIFY(rowsOf(got, QStringLiteral("name"))
                        .contains(renamed.mid(0, 4).replaceInStrings(QStringLiteral("renamed"),
                                                                     QStringLiteral("name"))));
        // Compared as whole rows, so the account, request and outcome must all agree.
        for (const QStringList &entry : rowsOf(manifest, QStringLiteral("activity")))
            QVERIFY2(rowsOf(got, QStringLiteral("activity")).contains(entry), qPrintable(read.out));
    }
};

// Written out by hand because this program has two roles. The variable is checked before the test
// object exists, so a child run only reads its folder and never starts further children.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsSet("QV_UPGRADE_READ")) {
        QGuiApplication app(argc, argv);
        return readBack();
    }
    QGuiApplication app(argc, argv);
    TestUpgradeData test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_upgrade_data.moc"
