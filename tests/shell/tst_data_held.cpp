// The start while another process holds the data (a running or stopped quorvant-cli): the start
// page says who holds it and waits with Try again and Quit, touches nothing meanwhile, and starts
// normally once the holder is gone. The holder is this binary again, holding the real lock.
#include "task_runner.h"
#include "temp_dirs.h"

#include "navigation/navigator.h"
#include "shell/data_gate.h"
#include "shell/single_instance.h"
#include "ui/bloc/account_bloc.h"
#include "ui/intro/intro_screen.h"
#include "utils/storage/data_lock.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/json_functions.h"
#include "utils/support/tr.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <signal.h>

using namespace qv;

namespace {

const char *const kHolderEnv = "QV_DATA_HOLDER";

// In the child: holds the data lock, and saves a PIN when told to, as a CLI command would.
int runHolder() {
    DataLock lock;
    if (!lock.tryAcquire())
        return 2;
    std::printf("locked\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "save") {
            test::runTask(
                SecureKeyValueStorage::instance().write(storage_key::userPassword, QStringLiteral("1357")));
            std::printf("saved\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

Route *pageRoute(const QString &name) {
    return new Route(name, Route::Page, new QObject);
}

} // namespace

class TestDataHeld : public QObject {
    Q_OBJECT
    test::TempDataDirs m_dirs;

private Q_SLOTS:
    void initTestCase() {
        QFile texts(test::sourcePath(QStringLiteral("app/assets/localization/en.json")));
        QVERIFY(texts.open(QIODevice::ReadOnly));
        const QByteArray bytes = texts.readAll();
        setLocalText(jsonDecodeUnc(std::string_view(bytes.constData(), size_t(bytes.size()))));
        IntroScreen::setTargets({[] { return pageRoute(QStringLiteral("AccountListScreen")); },
                                 [] { return pageRoute(QStringLiteral("PasswordScreen")); }});
    }

    void startWaitsForTheHolderAndThenStarts() {
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kHolderEnv), QStringLiteral("1"));
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine(), QByteArray("locked\n"));
        const qint64 holderPid = holder.processId();

        SingleInstance instance(m_dirs.root() + QStringLiteral("/app.socket"));
        QVERIFY(!instance.claim());
        QVERIFY(instance.dataHeld());
        QCOMPARE(instance.holderPid(), std::optional<qint64>(holderPid));
        DataLock::keepOff(QStringLiteral("the data is held by another process"));
        IntroScreen::setDataGate(dataGate(&instance));

        Navigator navigator;
        Navigator::setInstance(&navigator);
        auto *intro = new IntroScreen(new AccountBloc);
        bool quitAsked = false;
        IntroScreen::setQuitHandler([&] { quitAsked = true; });
        QSignalSpy routed(intro, &IntroScreen::routed);
        navigator.open(
            (new Route(QStringLiteral("IntroScreen"), Route::Page, intro))->guarding(Route::Guard::StartUp));
        intro->build();
        QVERIFY(routed.wait(5000));
        QCOMPARE(routed.takeFirst().first().toString(), QString());
        QVERIFY(intro->failed());
        QVERIFY(intro->canRetry());
        QCOMPARE(intro->failureText(),
                 QStringLiteral("The data is held by process %1; close it and try again.").arg(holderPid));

        // The holder saves meanwhile; trying again while it still holds the data changes nothing.
        holder.write("save\n");
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine(), QByteArray("saved\n"));
        intro->retry();
        test::spin(std::chrono::milliseconds(200));
        QCOMPARE(routed.count(), 0);
        QVERIFY(intro->failed() && intro->canRetry());
        QCOMPARE(navigator.depth(), 1);

        intro->quit();
        QVERIFY(quitAsked);

        // Gone, however it ended: the start goes on, and sees what the holder saved.
        ::kill(pid_t(holderPid), SIGKILL);
        QVERIFY(holder.waitForFinished(5000));
        intro->retry();
        QTRY_COMPARE(routed.count(), 1);
        QCOMPARE(routed.takeFirst().first().toString(), QStringLiteral("PasswordScreen"));
        QVERIFY(!intro->failed());
        QVERIFY(!DataLock::keptOff());
        QCOMPARE(test::runTask(SecureKeyValueStorage::instance().read(storage_key::userPassword)),
                 std::optional<QString>(QStringLiteral("1357")));
        // This process owns the data now: a later launch finds it.
        SingleInstance later(instance.socketPath(), QString());
        QVERIFY(!later.claim());
        QVERIFY(!later.dataHeld());
        Navigator::setInstance(nullptr);
    }
};

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsEmpty(kHolderEnv)) {
        QCoreApplication app(argc, argv);
        return runHolder();
    }
    QGuiApplication app(argc, argv);
    TestDataHeld test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_data_held.moc"
