// The start with damaged data: the start page says what is wrong and where, routes nowhere, and
// leaves the files as they were. The storage file and the database are opened once per process,
// so each case starts in a process of its own (this binary again, with the case in its
// environment).
#include "task_runner.h"
#include "temp_dirs.h"

#include "data/database/create_table.h"
#include "navigation/navigator.h"
#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "ui/bloc/account_bloc.h"
#include "ui/intro/intro_screen.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>

using namespace qv;

namespace {

const char *const kCaseEnv = "QV_INTRO_DAMAGED_CASE";

QString storePath() {
    return paths::temporaryDirectory() + QLatin1Char('/') +
           QString::fromLatin1(SecureStoragePlugin::fileName);
}

QString databasePath() {
    return sqlite::databasesPath() + QLatin1Char('/') + QString::fromLatin1(databaseFileName);
}

void putFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray digestOfFolder(const QString &root) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    for (const QString &path : files) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        hash.addData(path.toUtf8());
        hash.addData(file.readAll());
    }
    return hash.result().toHex();
}

// In the child: damages one file, starts, prints the failure text and whether anything changed.
int runCase(const QByteArray &which) {
    const test::TempDataDirs dirs;
    // Good data first, made by the app's own code (not the instance the start will use: it
    // would keep what it read).
    SecureStoragePlugin writer(storePath());
    writer.setSecret(storageSecret());
    test::runTask(writer.write(QStringLiteral("userPassword"), QStringLiteral("2468")));
    if (which == "database") {
        putFile(databasePath(), QByteArray("SQLite format 2\0", 16) + QByteArray(4080, 'x'));
    } else if (which == "newer store") {
        // A build of a later store layout, whatever its version text.
        test::runTask(writer.write(QStringLiteral("storeLayout"),
                                   QString::number(storage_key::storeLayoutVersion + 1)));
        test::runTask(writer.write(QStringLiteral("ver"), QStringLiteral("1.4.1")));
    } else if (which == "newer database") {
        auto db = sqlite::Database::open(databasePath(), databaseVersion + 1, [](sqlite::Database &db, int) {
            for (const auto &table : createTables())
                db.execute(table.second);
            db.execute(QStringLiteral("CREATE TABLE later (x TEXT)"));
        });
    } else {
        putFile(storePath(), "bm90IHRoZSBzdG9yZQ==\n");
    }
    const QByteArray before = digestOfFolder(dirs.root());

    Navigator navigator;
    Navigator::setInstance(&navigator);
    auto *intro = new IntroScreen(new AccountBloc);
    QSignalSpy routed(intro, &IntroScreen::routed);
    navigator.open(
        (new Route(QStringLiteral("IntroScreen"), Route::Page, intro))->guarding(Route::Guard::StartUp));
    intro->build();
    if (!routed.wait(5000))
        return 3;
    std::printf("routed=%s\nfailed=%d\nunchanged=%d\ntext=%s\n",
                qPrintable(routed.first().first().toString()), int(intro->failed()),
                int(digestOfFolder(dirs.root()) == before),
                qPrintable(intro->failureText().replace(QLatin1Char('\n'), QLatin1Char(' '))));
    std::printf("store=%s\ndatabase=%s\n", qPrintable(storePath()), qPrintable(databasePath()));
    std::fflush(stdout);
    Navigator::setInstance(nullptr);
    return 0;
}

} // namespace

class TestIntroDamaged : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void damagedDataStopsTheStartAndSaysWhere_data() {
        QTest::addColumn<QByteArray>("which");
        QTest::addColumn<QString>("fileKey");
        QTest::newRow("storage file") << QByteArray("store") << "store";
        QTest::newRow("database header") << QByteArray("database") << "database";
        // Data of a newer build: refused whole, not read as damaged, not overwritten.
        QTest::newRow("newer store layout") << QByteArray("newer store") << "store";
        QTest::newRow("newer database version") << QByteArray("newer database") << "database";
    }
    void damagedDataStopsTheStartAndSaysWhere() {
        QFETCH(QByteArray, which);
        QFETCH(QString, fileKey);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCaseEnv), QString::fromLatin1(which));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(30000));
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QCOMPARE(child.exitCode(), 0);
        QMap<QString, QString> result;
        for (const QString &line :
             QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq > 0)
                result.insert(line.left(eq), line.mid(eq + 1));
        }
        QCOMPARE(result.value(QStringLiteral("routed")), QString());
        QCOMPARE(result.value(QStringLiteral("failed")), QStringLiteral("1"));
        QCOMPARE(result.value(QStringLiteral("unchanged")), QStringLiteral("1"));
        const QString text = result.value(QStringLiteral("text"));
        // What is wrong (the localised sentence's key, no texts are loaded here) and where.
        const QLatin1String heading = which.startsWith("newer") ? QLatin1String("intro.newer_data")
                                      : which == "store"        ? QLatin1String("intro.storage_damaged")
                                                                : QLatin1String("intro.database_damaged");
        QVERIFY2(text.contains(heading), qPrintable(text));
        QVERIFY2(text.contains(result.value(fileKey)), qPrintable(text + " / " + err));
        QVERIFY(!text.contains(QLatin1String("2468")));
    }
};

int main(int argc, char **argv) {
    const QByteArray which = qgetenv(kCaseEnv);
    QCoreApplication app(argc, argv);
    if (!which.isEmpty())
        return runCase(which);
    TestIntroDamaged test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_intro_damaged.moc"
