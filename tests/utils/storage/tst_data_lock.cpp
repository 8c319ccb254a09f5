/*
 * Tests DataLock inside one process and between two. The binary has two roles: main runs the
 * tests, or, when an environment variable names a folder, becomes a second process that only holds
 * the lock there. startHolder launches that child and waits for its line on stdout, so a test
 * knows the lock is taken before it tries. The test then ends the child by killing it or by
 * closing its input.
 */
#include "temp_dirs.h"

#include "utils/storage/data_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using namespace qv;

namespace {
// In this mode the binary is the "other process": it takes the lock, says so, and holds it until
// its input closes or it is killed.
const char *const kHolderEnv = "QV_TEST_HOLD_LOCK_IN";

// Gives the child's exit code: 2 when the lock is refused, 0 once input has ended.
int holdLock(const QString &directory) {
    DataLock lock(directory);
    if (!lock.tryAcquire())
        return 2;
    std::printf("locked\n");
    // Stdout is a pipe here and so is fully buffered; without the flush the line would sit in the
    // buffer and startHolder would time out.
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
} // namespace

class TestDataLock : public QObject {
    Q_OBJECT

private:
    // Shared by the tests, so those that name a folder pick one of their own below root().
    test::TempDataDirs m_dirs;

    // Starts a second process holding the lock over `dir`.
    void startHolder(QProcess &holder, const QString &dir) {
        // setProcessEnvironment replaces the whole environment, so the child's starts as a copy of
        // ours.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kHolderEnv), dir);
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("locked\n"));
    }

private Q_SLOTS:
    void oneHolderPerDirectory() {
        DataLock first;
        QVERIFY(first.filePath().startsWith(m_dirs.cacheHome() + QStringLiteral("/ru.quorvant/qv/")));
        QVERIFY(first.tryAcquire());
        QVERIFY(first.isHeld());
        QCOMPARE(first.holderPid(), std::optional<qint64>(QCoreApplication::applicationPid()));

        // A second object in the same process is refused as well: the lock belongs to the object,
        // not to the process.
        DataLock second;
        QVERIFY(!second.tryAcquire());
        QCOMPARE(second.holderPid(), std::optional<qint64>(QCoreApplication::applicationPid()));

        first.release();
        QVERIFY(second.tryAcquire());
    }

    void otherProcessHoldsUntilItDies() {
        const QString dir = m_dirs.root() + QStringLiteral("/other");
        QProcess holder;
        startHolder(holder, dir);

        DataLock lock(dir);
        QVERIFY(!lock.tryAcquire());
        QCOMPARE(lock.holderPid(), std::optional<qint64>(holder.processId()));

        holder.kill(); // a crash leaves the lock file behind
        QVERIFY(holder.waitForFinished(10000));
        // Without this check the next one might only show that a free folder can be locked.
        QVERIFY(QFile::exists(lock.filePath()));
        QVERIFY(lock.tryAcquire());
        QCOMPARE(lock.holderPid(), std::optional<qint64>(QCoreApplication::applicationPid()));
    }

    void liveHolderKeepsLockPastStaleTime() {
        const QString dir = m_dirs.root() + QStringLiteral("/old");
        QProcess holder;
        startHolder(holder, dir);
        // Age the lock file well past QLockFile's default stale time.
        QFile file(dir + QLatin1Char('/') + QString::fromLatin1(DataLock::fileName));
        // ReadWrite does not truncate, so the holder's details stay in the file; setFileTime needs
        // it open.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();

        DataLock lock(dir);
        QVERIFY(!lock.tryAcquire());
        // The child's read() now returns 0, which ends its loop.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
        QVERIFY(lock.tryAcquire());
    }

    // Whatever a lock file holds, a lock nobody holds is taken; the holder's details are put in.
    void leftoverFilesAreTakenOver_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbled") << QByteArray("\xff\xfe junk\n\n\n\n");
        // The number lies above Linux's highest possible pid, 4194304, so no running process can
        // match it.
        QTest::newRow("dead process") << QByteArray("999999999\nquorvant\nelsewhere\n");
    }
    void leftoverFilesAreTakenOver() {
        QFETCH(QByteArray, content);
        const QString dir =
            m_dirs.root() + QStringLiteral("/left/") + QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(dir));
        QFile file(dir + QLatin1Char('/') + QString::fromLatin1(DataLock::fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        DataLock lock(dir);
        QCOMPARE(lock.acquire(), DataLock::Status::Acquired);
        QCOMPARE(lock.holderPid(), std::optional<qint64>(QCoreApplication::applicationPid()));
        lock.release();
        // A proper release deletes the file, unlike the kill in otherProcessHoldsUntilItDies.
        QVERIFY(!QFile::exists(file.fileName()));
    }

    // A lock file that cannot be made is not "held by another process".
    void unwritableFolderIsNotAHolder() {
        const QString dir = m_dirs.root() + QStringLiteral("/blocked");
        QFile blocker(dir);
        // This blocks root too, whom permission bits would not stop.
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        DataLock lock(dir);
        QCOMPARE(lock.acquire(), DataLock::Status::CannotWrite);
        QVERIFY2(lock.errorString().contains(dir), qPrintable(lock.errorString()));
        QVERIFY(!lock.isHeld());
    }
};

int main(int argc, char **argv) {
    // An empty value counts as unset. The child never builds TestDataLock, so the temporary
    // folders belong to the parent alone.
    const QByteArray holdIn = qgetenv(kHolderEnv);
    if (!holdIn.isEmpty()) {
        QCoreApplication app(argc, argv);
        return holdLock(QString::fromLocal8Bit(holdIn));
    }
    QCoreApplication app(argc, argv);
    TestDataLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_data_lock.moc"
