#include "task_runner.h"
#include "temp_dirs.h"

#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using namespace qv;

namespace {

QString stagedLauncher() {
    return QString::fromLocal8Bit(qgetenv("QV_BINARY_DIR")) + QStringLiteral("/stage/bin/ru.quorvant.qv");
}

QString storagePath() {
    return paths::temporaryDirectory() + QLatin1Char('/') +
           QString::fromLatin1(SecureStoragePlugin::fileName);
}

// A fresh view of the storage file, as the next start of the app would read it.
std::optional<QString> readStored(const QString &key) {
    SecureStoragePlugin plugin(storagePath());
    plugin.setSecret(storageSecret());
    SecureKeyValueStorage storage(&plugin);
    return test::runTask(storage.read(key));
}

void writeStored(const QString &key, const QString &value) {
    SecureStoragePlugin plugin(storagePath());
    plugin.setSecret(storageSecret());
    test::runTask(plugin.write(key, value));
}

// The launcher started from the staged tree as the device starts it: no library path from the
// environment, our data folders, headless.
struct Launch {
    QProcess process;
    QByteArray err;

    explicit Launch(const QString &lang, const QString &exitAfter = QStringLiteral("0"),
                    const QProcessEnvironment &extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        env.remove(QStringLiteral("LD_LIBRARY_PATH"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.insert(QStringLiteral("LANG"), lang);
        if (exitAfter.isEmpty())
            env.remove(QStringLiteral("QV_EXIT_AFTER_FIRST_FRAME"));
        else
            env.insert(QStringLiteral("QV_EXIT_AFTER_FIRST_FRAME"), exitAfter);
        process.setProcessEnvironment(env);
        process.start(stagedLauncher(), QStringList());
    }
    bool waitForLine(const QByteArray &needle, int ms) {
        QElapsedTimer t;
        t.start();
        while (!err.contains(needle) && t.elapsed() < ms) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
            if (process.state() == QProcess::NotRunning) {
                err += process.readAllStandardError();
                break;
            }
        }
        return err.contains(needle);
    }
    bool finish(int ms) {
        // waitForFinished() is false for a process that has already ended.
        const bool done = process.state() == QProcess::NotRunning || process.waitForFinished(ms);
        err += process.readAllStandardError();
        return done;
    }
};

} // namespace

// quorvant-launcher as a whole process from the installed-style tree: start-up to the first
// frame, the exit status, one process owning the data.
class TestLauncher : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDirs> dirs;

private Q_SLOTS:
    void init() { dirs = std::make_unique<test::TempDataDirs>(); }
    void cleanup() { dirs.reset(); }

    void installedTreeFindsItsLibraries() {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), stagedLauncher()});
        QVERIFY(readelf.waitForFinished(10000));
        const QByteArray dynamic = readelf.readAllStandardOutput();
        QVERIFY2(dynamic.contains("[$ORIGIN/../share/ru.quorvant.qv/lib]"), dynamic.constData());
        QVERIFY(dynamic.contains("libquorvant-embedder.so"));
        // The camera's native half and Qt Multimedia with it load at the first camera call, not
        // with the launcher.
        QVERIFY(!dynamic.contains("Multimedia"));
        for (const char *late : {"libquorvant-camera.so", "libquorvant-codecs.so", "libquorvant-relay.so"})
            QVERIFY2(QFile::exists(QFileInfo(stagedLauncher()).absolutePath() +
                                   QStringLiteral("/../share/ru.quorvant.qv/lib/") + QLatin1String(late)),
                     late);
    }

    // What the accounts list's first frame does not need is loaded after it: the HTTP client (and
    // the TLS library it brings) for the push service's start (the relay token), and the camera
    // only when it is used; no image-format plugin at all (the list's pictures are SVG assets and
    // drawn by the app). The dynamic loader reports each library on the same stream as the first
    // frame, in order.
    void startLoadsLateLibrariesAfterTheFirstFrame() {
        qputenv("LD_DEBUG", "files");
        auto restore = qScopeGuard([] { qunsetenv("LD_DEBUG"); });
        Launch app(QStringLiteral("en_US.UTF-8"), QStringLiteral("1500"));
        QVERIFY(app.waitForLine("qv-first-frame", 15000));
        QVERIFY(app.finish(10000));
        QVERIFY2(app.process.exitCode() == 0, app.err.constData());
        const qsizetype frame = app.err.indexOf("qv-first-frame");
        QVERIFY(app.err.indexOf("libquorvant-app.so") < frame);
        const qsizetype curl = app.err.indexOf("file=libcurl.so");
        QVERIFY2(curl > frame, "libcurl loaded before the first frame");
        const qsizetype tls = app.err.indexOf("file=libssl.so");
        QVERIFY2(tls < 0 || tls > frame, "libssl loaded before the first frame");
        QVERIFY2(!app.err.left(frame).contains("/imageformats/"),
                 "an image-format plugin loaded before the first frame");
        // The push relay's WebSocket and the migration and QR encoders live in libraries of their
        // own, loaded at their first use; the notifications client waits on its bus calls with
        // QCoro's core.
        for (const char *late :
             {"libQt5WebSockets.so", "libQCoro5WebSockets.so", "libQCoro5DBus.so", "libprotobuf-lite.so",
              "libqrencode.so", "libquorvant-relay.so", "libquorvant-codecs.so"}) {
            const qsizetype at = app.err.indexOf(late);
            QVERIFY2(at < 0 || at > frame, late);
        }
        for (const char *unused : {"libquorvant-camera.so", "libQt5Multimedia"})
            QVERIFY2(!app.err.contains(unused), unused);
    }

    // The push service's relay socket comes from its own library, beside the app library in the
    // installed tree: loaded once the service connects, after the first frame. The stand-in
    // program plays the service and the relay, as for the demo.
    void pushLoadsTheRelayLibraryAfterTheFirstFrame() {
        QProcess standin;
        standin.setProcessChannelMode(QProcess::MergedChannels);
        standin.start(QString::fromLocal8Bit(qgetenv("QV_BINARY_DIR")) +
                      QStringLiteral("/tools/standin/program/quorvant-standin"));
        auto stop = qScopeGuard([&standin] {
            standin.kill();
            standin.waitForFinished(5000);
        });
        QByteArray console;
        QElapsedTimer t;
        t.start();
        while (!console.contains("QUORVANT_EXTRA_CA=") && t.elapsed() < 15000 &&
               standin.state() != QProcess::NotRunning) {
            standin.waitForReadyRead(100);
            console += standin.readAllStandardOutput();
        }
        QProcessEnvironment overrides;
        for (const QByteArray &line : console.split('\n')) {
            const QByteArray assignment = line.trimmed();
            if (!assignment.startsWith("export QUORVANT_"))
                continue;
            const qsizetype eq = assignment.indexOf('=');
            overrides.insert(QString::fromLocal8Bit(assignment.mid(7, eq - 7)),
                             QString::fromLocal8Bit(assignment.mid(eq + 1)));
        }
        QVERIFY2(overrides.contains(QStringLiteral("QUORVANT_RELAY_HOST")), console.constData());

        qputenv("LD_DEBUG", "files");
        auto restore = qScopeGuard([] { qunsetenv("LD_DEBUG"); });
        Launch app(QStringLiteral("en_US.UTF-8"), QStringLiteral("10000"), overrides);
        QVERIFY(app.waitForLine("qv-first-frame", 15000));
        QVERIFY2(app.waitForLine("libquorvant-relay.so", 15000), app.err.right(4000).constData());
        app.process.terminate();
        QVERIFY(app.finish(10000));
        const qsizetype frame = app.err.indexOf("qv-first-frame");
        QVERIFY(app.err.indexOf("libquorvant-relay.so") > frame);
        // Found where the installed tree keeps it, never through the loader's search path.
        QVERIFY(app.err.contains("/share/ru.quorvant.qv/lib/libquorvant-relay.so"));
        QVERIFY2(!app.err.contains("Push relay unavailable"), app.err.right(4000).constData());
    }

    void startsRoutesAndExitsZero_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("texts");
        QTest::newRow("ru_RU") << "ru_RU.UTF-8"
                               << "ru";
        QTest::newRow("en_US") << "en_US.UTF-8"
                               << "en";
        QTest::newRow("bare ru") << "ru"
                                 << "en";
    }
    void startsRoutesAndExitsZero() {
        QFETCH(QString, lang);
        QFETCH(QString, texts);
        writeStored(QStringLiteral("ver"), QStringLiteral("1.3.9"));
        Launch app(lang);
        QVERIFY(app.waitForLine("qv-first-frame", 15000));
        QVERIFY(app.finish(10000));
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(app.process.exitCode() == 0, app.err.constData());
        QVERIFY2(!app.err.contains("Plugin registration failed"), app.err.constData());
        QCOMPARE(readStored(QStringLiteral("ver")), std::optional<QString>(QStringLiteral("1.4.1")));
        QCOMPARE(readStored(QStringLiteral("lang")), std::optional<QString>(texts));
    }

    void secondLaunchShowsTheFirstAndLeaves_data() {
        QTest::addColumn<bool>("runtimeFolderTaken");
        QTest::newRow("own runtime folder") << false;
        // No runtime folder, and the shared temporary one of this user's name made first by
        // another user: the socket goes to a folder of this user's own instead, where nobody
        // else can take its path first.
        QTest::newRow("runtime folder taken by another user") << true;
    }
    void secondLaunchShowsTheFirstAndLeaves() {
        QFETCH(bool, runtimeFolderTaken);
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedTemp = qgetenv("TMPDIR");
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            qputenv("TMPDIR", savedTemp);
        });
        const QString temp = dirs->root() + QStringLiteral("/tmp");
        const passwd *user = getpwuid(geteuid());
        QVERIFY(user);
        const QString taken = temp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
        if (runtimeFolderTaken) {
            QVERIFY(QDir().mkpath(taken));
            QVERIFY(QFile::setPermissions(taken, QFileDevice::Permissions(0x7777)));
            if (::chown(QFile::encodeName(taken).constData(), 65534, 65534) != 0)
                QSKIP("giving a folder to another user needs root");
            qunsetenv("XDG_RUNTIME_DIR");
            qputenv("TMPDIR", QFile::encodeName(temp));
        }
        Launch first(QStringLiteral("en_US.UTF-8"), QStringLiteral("4000"));
        QVERIFY(first.waitForLine("qv-first-frame", 15000));
        Launch second(QStringLiteral("en_US.UTF-8"), QString());
        QVERIFY(second.finish(8000));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.process.exitCode() == 0, second.err.constData());
        QVERIFY(!second.err.contains("qv-first-frame"));
        QVERIFY(first.waitForLine("Activated by a later launch", 3000));

        if (runtimeFolderTaken) {
            const QString own = paths::temporaryDirectory() + QStringLiteral("/run");
            QVERIFY2(QFileInfo::exists(own + QStringLiteral("/ru.quorvant.qv.socket")),
                     first.err.constData());
            QCOMPARE(QFileInfo(own).permissions() & QFileDevice::Permissions(0x0077),
                     QFileDevice::Permissions());
            QCOMPARE(QDir(taken).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                     QStringList());
        }
        QVERIFY(first.finish(10000));
        QVERIFY2(first.process.exitCode() == 0, first.err.constData());
    }

    // Another process holds the data (here flock(1) on the app's lock file, with its process id
    // in it as our tools leave it): the app shows its start page saying so, instead of leaving
    // without a word, and touches nothing.
    void heldDataShowsTheStartPage() {
        QVERIFY(QDir().mkpath(paths::temporaryDirectory()));
        const QString lockFile = paths::temporaryDirectory() + QStringLiteral("/.quorvant.lock");
        QProcess holder;
        holder.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0\"; exec flock -o \"$0\" cat"), lockFile});
        QVERIFY(holder.waitForStarted());
        auto release = qScopeGuard([&] {
            holder.closeWriteChannel();
            holder.waitForFinished(5000);
        });
        QTRY_VERIFY(QFile(lockFile).size() > 0);
        QTest::qWait(200); // flock has the lock by now
        const QByteArray pid = QByteArray::number(holder.processId());

        Launch app(QStringLiteral("en_US.UTF-8"), QStringLiteral("300"));
        QVERIFY2(app.waitForLine("qv-first-frame", 15000), app.err.constData());
        QVERIFY(app.finish(10000));
        QVERIFY2(app.process.exitCode() == 0, app.err.constData());
        QVERIFY2(app.err.contains("Start stopped: The data is held by process " + pid +
                                  "; close it and try again."),
                 app.err.constData());
        QVERIFY2(!QFile::exists(storagePath()), "the storage file was touched");
    }

    void unreadableStorageStopsAtTheStartPage() {
        // A storage file of another passphrase: nothing can be read, nothing may overwrite it.
        QDir().mkpath(paths::temporaryDirectory());
        QFile file(storagePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray foreign = QByteArray(48, '\x5a').toBase64();
        file.write(foreign);
        file.close();
        Launch app(QStringLiteral("en_US.UTF-8"));
        QVERIFY(app.waitForLine("qv-first-frame", 15000));
        QVERIFY(app.finish(10000));
        QVERIFY2(app.process.exitCode() == 0, app.err.constData());
        QVERIFY2(app.err.contains("qv-first-frame") && app.err.contains(" -\n"), app.err.constData());
        QVERIFY2(app.err.contains("Start stopped: The secure storage file cannot be read"),
                 app.err.constData());
        QVERIFY2(app.err.contains(storagePath().toUtf8()), app.err.constData());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), foreign);
    }
};

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
