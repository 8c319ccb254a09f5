// The lock while away, on a real display: an X server of the test's own (Xvfb), the app's window
// in this process, and another program's window taking the focus from it, as a user switching
// to another app on a desktop does.
#include "task_runner.h"
#include "temp_dirs.h"
#include "ui_harness.h"

#include "ui/settings/auto_lock.h"
#include "ui/settings/password/password_screen.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/lock_state.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QWindow>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace qv;
using test::UiHarness;

namespace {

const QString kPin = QStringLiteral("4826");
constexpr char kOtherWindow[] = "--other-window";

// The other program: a window that asks for the focus and says when it has it.
int otherWindow(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QWindow window;
    window.setTitle(QStringLiteral("Another app"));
    window.resize(300, 300);
    window.show();
    window.requestActivate();
    QObject::connect(&window, &QWindow::activeChanged, [&window] {
        if (window.isActive()) {
            std::fputs("active\n", stdout);
            std::fflush(stdout);
        }
    });
    return app.exec();
}

} // namespace

class TestAutoLockAway : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;
    UiHarness ui;
    QList<int> exits;

    QQuickItem *lockView() const {
        return test::findItem(ui.window()->contentItem(), QStringLiteral("passwordScreen"));
    }

    static bool active() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("No X server (Xvfb) to run on");
        test::runTask(CustomerParams::init());
        test::runTask(CustomerParams::loadLocalText(QStringLiteral("en_US")));
        PasswordScreen::setExitHandler([this](int status) { exits << status; });
    }
    void cleanupTestCase() { PasswordScreen::setExitHandler({}); }
    void cleanup() {
        ui.stop();
        AutoLock::setInstance(nullptr);
    }

    // With "lock after: immediately", the window losing the focus to another program locks the
    // app there and then: the PIN screen covers the page before the user is back, and the
    // correct PIN uncovers it afterwards.
    void focusLostLocksAtOnce() {
        test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), kPin));
        test::runTask(SecureKeyValueStorage::instance().write(QStringLiteral("autoLockTimeout"),
                                                              QString::number(AutoLock::immediately)));
        ui.start();
        AutoLock *lock = AutoLock::instance();
        ui.navigator()->open(test::standInPage(QStringLiteral("OtpScreen")));
        QTRY_COMPARE(lock->timeoutSeconds(), int(AutoLock::immediately));
        ui.window()->requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(active(), 5000);
        QVERIFY(!lock->locked());

        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kOtherWindow)});
        QVERIFY(other.waitForStarted(5000));
        const auto stopOther = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished(3000);
        });
        // A second program starts slowly on a busy machine.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += other.readAllStandardOutput()).contains("active"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!active(), 5000);
        QVERIFY(!ui.window()->isActive());

        // Locked while the other program has the focus.
        QTRY_VERIFY_WITH_TIMEOUT(lock->locked(), 3000);
        QVERIFY(lock_state::locked());
        QTRY_VERIFY(lockView() && lockView()->isVisible());
        QTRY_VERIFY(lockView()->property("ready").toBool());

        // The other program goes; the app stays locked until the PIN is tapped in.
        other.kill();
        other.waitForFinished(3000);
        ui.window()->requestActivate();
        test::spin(std::chrono::milliseconds(300));
        QVERIFY(lock->locked());
        QVERIFY(UiHarness::typeDigits(lockView(), kPin));
        QTRY_VERIFY(!lock->locked());
        QVERIFY(!lock_state::locked());
        QVERIFY(exits.isEmpty());
    }
};

// The test runs on an X server of its own; the same program, started with kOtherWindow, is the
// other app on that server.
int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], kOtherWindow) == 0)
        return otherWindow(argc, argv);
    std::unique_ptr<QProcess> xvfb;
    {
        xvfb = std::make_unique<QProcess>();
        // -displayfd 1: the server picks a free display and writes its number on standard output.
        xvfb->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("720x1280x24"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")});
        QByteArray display;
        if (xvfb->waitForStarted(5000)) {
            while (!display.contains('\n') && xvfb->waitForReadyRead(10000))
                display += xvfb->readAllStandardOutput();
        }
        display = display.trimmed();
        if (!display.isEmpty()) {
            qputenv("DISPLAY", ":" + display);
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }
    // The test's mouse and key events cast the application to QApplication when Widgets is linked,
    // as QTEST_MAIN's own main does.
    QApplication app(argc, argv);
    TestAutoLockAway test;
    const int status = QTest::qExec(&test, argc, argv);
    return status;
}

#include "tst_auto_lock_away.moc"
