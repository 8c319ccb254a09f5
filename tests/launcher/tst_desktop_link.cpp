// The app as the desktop's handler of otpauth:// links: the staged launcher started with a link
// while another instance runs hands the link over and leaves, and the running one asks the user
// before adding anything; a cold start with a link asks too, behind the PIN when one is set.
// The staged desktop file registers the schemes and passes the link.

#include "task_runner.h"
#include "temp_dirs.h"

#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace qv;

namespace {

const QString desktopLink = QStringLiteral("otpauth://totp/Desk:ann?secret=JBSWY3DPEHPK3PXP&issuer=Desk");
const QByteArray asked = "Outside link: asking to add 1 account(s), 0 skipped";

QString stageDir() {
    return QString::fromLocal8Bit(qgetenv("QV_BINARY_DIR")) + QStringLiteral("/stage");
}

// The staged app started as the desktop starts it for a link: headless, our data folders, the
// link as the one argument. It closes its window `closeAfterMs` after its first frame.
std::unique_ptr<QProcess> startApp(const QStringList &arguments, int closeAfterMs) {
    auto app = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("QV_EXIT_AFTER_FIRST_FRAME"), QString::number(closeAfterMs));
    app->setProcessEnvironment(env);
    app->start(stageDir() + QStringLiteral("/bin/ru.quorvant.qv"), arguments);
    return app;
}

// Collects the process's error output until `needle` shows up or `ms` pass.
bool sawLine(QProcess &process, QByteArray &seen, const QByteArray &needle, int ms) {
    QElapsedTimer t;
    t.start();
    while (!seen.contains(needle) && t.elapsed() < ms) {
        process.waitForReadyRead(100);
        seen += process.readAllStandardError();
        if (process.state() == QProcess::NotRunning)
            break;
    }
    seen += process.readAllStandardError();
    return seen.contains(needle);
}

// Rows of the accounts table, read with the sqlite3 tool; -1 when there is no database yet.
int storedAccountRows(const QString &root) {
    QDirIterator it(root, {QStringLiteral("QuorvantDatabase.db")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return -1;
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {it.next(), QStringLiteral("SELECT count(*) FROM accounts")});
    sqlite.waitForFinished(10000);
    return sqlite.readAllStandardOutput().trimmed().toInt();
}

} // namespace

class TestDesktopLink : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDirs> dirs;

private Q_SLOTS:
    void init() { dirs = std::make_unique<test::TempDataDirs>(); }
    void cleanup() { dirs.reset(); }

    void desktopFileRegistersTheSchemes() {
        const QString file = stageDir() + QStringLiteral("/share/applications/ru.quorvant.qv.desktop");
        QFile desktop(file);
        QVERIFY2(desktop.open(QIODevice::ReadOnly), qPrintable(file));
        const QString text = QString::fromUtf8(desktop.readAll());
        QVERIFY(text.contains(
            QStringLiteral("\nMimeType=x-scheme-handler/otpauth;x-scheme-handler/otpauth-migration;\n")));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("\nExec=\\S+ %u\n"))));
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {file});
        if (!validate.waitForStarted(5000))
            QSKIP("desktop-file-validate is not installed");
        QVERIFY(validate.waitForFinished(10000));
        QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
    }

    // A second launch with a link: it leaves at once, and the first asks; nothing is added
    // without the user's answer.
    void linkToTheRunningInstance() {
        auto first = startApp({}, 6000);
        QByteArray firstSeen;
        QVERIFY2(sawLine(*first, firstSeen, "qv-first-frame", 15000), firstSeen.constData());
        QVERIFY(!firstSeen.contains("Outside link"));

        auto second = startApp({desktopLink}, 0);
        QVERIFY(second->waitForFinished(8000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(!second->readAllStandardError().contains("qv-first-frame"));

        QVERIFY2(sawLine(*first, firstSeen, asked, 5000), firstSeen.constData());
        QVERIFY(first->state() == QProcess::NotRunning || first->waitForFinished(15000));
        firstSeen += first->readAllStandardError();
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(!firstSeen.contains("Outside link: confirmed"));
        QCOMPARE(storedAccountRows(dirs->root()), 0);
    }

    // Started by the desktop with a link and no instance running: the app itself asks. With a
    // PIN stored the start-up PIN screen comes first and nothing is asked behind it.
    void coldStartWithALink_data() {
        QTest::addColumn<bool>("pinSet");
        QTest::newRow("no PIN") << false;
        QTest::newRow("PIN set") << true;
    }
    void coldStartWithALink() {
        QFETCH(bool, pinSet);
        if (pinSet) {
            SecureStoragePlugin plugin(paths::temporaryDirectory() + QLatin1Char('/') +
                                       QString::fromLatin1(SecureStoragePlugin::fileName));
            plugin.setSecret(storageSecret());
            test::runTask(plugin.write(QStringLiteral("userPassword"), QStringLiteral("4826")));
        }
        auto app = startApp({desktopLink}, 3000);
        QByteArray seen;
        QVERIFY2(sawLine(*app, seen, asked, 12000) == !pinSet, seen.constData());
        // waitForFinished() is false for a process that has already ended.
        QVERIFY(app->state() == QProcess::NotRunning || app->waitForFinished(15000));
        QCOMPARE(app->exitCode(), 0);
        QCOMPARE(storedAccountRows(dirs->root()) > 0, false);
    }
};

QTEST_MAIN(TestDesktopLink)
#include "tst_desktop_link.moc"
