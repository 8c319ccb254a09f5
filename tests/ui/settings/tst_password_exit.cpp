// Cancel on the start-up PIN screen ends the real program: quorvant-launcher with the app
// library, on Qt's VNC platform, tapped through a minimal RFB client (the only way to put a
// finger on a window of another process without a display server).
#include "task_runner.h"
#include "temp_dirs.h"

#include "launcher/core_dumps.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace qv;

namespace {

// Just enough of RFB 3.3 to tap: handshake without authentication, then pointer events.
class RfbClient {
public:
    bool connectTo(quint16 port, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            if (m_socket.waitForConnected(500))
                break;
            m_socket.abort();
            QTest::qWait(100);
        }
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return false;
        const QByteArray version = read(12);
        if (!version.startsWith("RFB 003."))
            return false;
        m_socket.write("RFB 003.003\n");
        // Security: 1 is "none".
        if (qFromBigEndian<quint32>(read(4).constData()) != 1)
            return false;
        m_socket.write(QByteArray(1, '\1')); // shared
        const QByteArray init = read(24);
        if (init.size() != 24)
            return false;
        m_width = qFromBigEndian<quint16>(init.constData());
        m_height = qFromBigEndian<quint16>(init.constData() + 2);
        read(int(qFromBigEndian<quint32>(init.constData() + 20)));
        return true;
    }
    QSize screenSize() const { return QSize(m_width, m_height); }

    void tap(int x, int y) {
        pointer(1, x, y);
        QTest::qWait(80);
        pointer(0, x, y);
    }

private:
    void pointer(quint8 buttons, int x, int y) {
        QByteArray event(6, '\0');
        event[0] = 5;
        event[1] = char(buttons);
        qToBigEndian<quint16>(quint16(x), event.data() + 2);
        qToBigEndian<quint16>(quint16(y), event.data() + 4);
        m_socket.write(event);
        m_socket.flush();
    }
    QByteArray read(int n) {
        QByteArray data;
        while (data.size() < n) {
            if (!m_socket.bytesAvailable() && !m_socket.waitForReadyRead(5000))
                break;
            data += m_socket.read(n - data.size());
        }
        return data;
    }

    QTcpSocket m_socket;
    int m_width = 0;
    int m_height = 0;
};

quint16 freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class TestPasswordExit : public QObject {
    Q_OBJECT
    test::TempDataDirs dirs;

private Q_SLOTS:
    // What the launcher of a release build does first: no core file and no ptrace attach may
    // reach the decrypted store in its memory. Checked in a child, which it changes for good.
    void coreDumpsDisabled() {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            qv::disableCoreDumps();
            rlimit core{};
            const bool off = ::getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0 &&
                             core.rlim_max == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
            ::_exit(off ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void cancelEndsTheProgramWithStatusZero() {
        test::runTask(
            SecureKeyValueStorage::instance().write(QStringLiteral("userPassword"), QStringLiteral("7391")));

        const quint16 port = freePort();
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("vnc:size=390x844:port=%1").arg(port));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // Reports the first frame after the start has routed; its own close comes far too late
        // to be mistaken for the cancel key.
        env.insert(QStringLiteral("QV_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("120000"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(QV_LAUNCHER_PATH), QStringList());
        QVERIFY(app.waitForStarted());
        auto finish = qScopeGuard([&] {
            if (app.state() != QProcess::NotRunning) {
                app.kill();
                app.waitForFinished();
            }
        });

        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (!output.contains("qv-first-frame") && timer.elapsed() < 15000 &&
               app.state() == QProcess::Running) {
            app.waitForReadyRead(200);
            output += app.readAll();
        }
        QVERIFY2(output.contains("qv-first-frame"), output.constData());
        QVERIFY2(output.contains("PasswordScreen"), output.constData());

        RfbClient vnc;
        QVERIFY(vnc.connectTo(port, 5000));
        QCOMPARE(vnc.screenSize(), QSize(390, 844));
        // The cancel key: bottom left of the keypad, which sits h/30 above the bottom edge with
        // keys h/10 high, spread evenly. Tapped again until the screen has shown its keypad.
        const int keyHeight = 844 / 10;
        const int y = 844 - 844 / 30 - keyHeight / 2;
        const int x = (390 - 3 * 85) / 4 + 85 / 2;
        QElapsedTimer tapping;
        tapping.start();
        while (app.state() == QProcess::Running && tapping.elapsed() < 15000) {
            vnc.tap(x, y);
            app.waitForFinished(1000);
        }
        QCOMPARE(app.state(), QProcess::NotRunning);
        QVERIFY(tapping.elapsed() < 15000);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        output += app.readAll();
        QVERIFY2(app.exitCode() == 0, output.constData());
    }
};

QTEST_MAIN(TestPasswordExit)
#include "tst_password_exit.moc"
