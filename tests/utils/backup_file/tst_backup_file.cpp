// The backup file: written and read back, read by an independent reader made from the format's
// description, and refused whole when anything about it is wrong.
#include "temp_dirs.h"

#include "platform/support/errors.h"
#include "utils/account_files/backup_file.h"
#include "utils/support/errors.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace qv;

namespace {

// Cheap to derive: the tests are about the format, not the cost.
const BackupKdf kFast{10, 8, 1};
// wrongPasswordIsToldApart() tries the same phrase with a capital C, so a change here has to be
// matched there.
const QString kPassword = QStringLiteral("correct horse battery staple");

// The parameters are one string, algorithm:digits:period, so the default means SHA-1, six digits
// and thirty seconds.
ExternalAccount account(const QString &issuer, const QString &name, const QString &secret,
                        const QString &parameters = QStringLiteral("sha1:6:30")) {
    return ExternalAccount{issuer, name, secret, parameters};
}

// Each entry strains the format differently: the first is plain, the second has Cyrillic text, a
// colon inside the name and the algorithm in capitals, the third has no issuer. Tests below rely
// on there being three and on their order.
QList<ExternalAccount> sample() {
    return {account(QStringLiteral("ACME"), QStringLiteral("alice@example.com"),
                    QStringLiteral("JBSWY3DPEHPK3PXP")),
            account(QStringLiteral("Банк"), QStringLiteral("ACME:Иван"),
                    QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"), QStringLiteral("SHA256:8:60")),
            account(QString(), QStringLiteral("nameless issuer"), QStringLiteral("MFRGGZDFMZTWQ2LK"),
                    QStringLiteral("sha512:10:15"))};
}

// A successful read maps to -1, so that a file which opens when it should be refused fails the
// comparison with the expected problem.
AccountsFileProblem problemOf(const AccountsFileResult &result) {
    const auto *problem = std::get_if<AccountsFileProblem>(&result);
    return problem ? *problem : AccountsFileProblem(-1);
}

} // namespace

// Lets the problem be a column type in the _data tables.
Q_DECLARE_METATYPE(AccountsFileProblem)

class TestBackupFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsEveryAccountExactly() {
        // No cost is passed, so this runs at the default key cost, unlike the tests that pass
        // kFast.
        const QByteArray file = writeBackup(sample(), kPassword);
        QVERIFY(isBackupFile(file));
        const AccountsFileResult result = readAccountsFile(file, kPassword);
        const auto *read = std::get_if<AccountsFile>(&result);
        QVERIFY(read);
        QCOMPARE(read->format, QStringLiteral("quorvant-backup"));
        QCOMPARE(read->accounts, sample());
        QVERIFY(read->skipped.isEmpty());
        // Without a password it is recognised and asks for one.
        QCOMPARE(problemOf(readAccountsFile(file, std::nullopt)), AccountsFileProblem::NeedsPassword);
        // Fresh salt and nonce each time.
        QVERIFY(writeBackup(sample(), kPassword, kFast).mid(13, 28) !=
                writeBackup(sample(), kPassword, kFast).mid(13, 28));
    }

    // The format as docs/backup-format.md describes it, read by Python's scrypt and the
    // cryptography package's AES-GCM.
    void independentReaderOpensIt() {
        // execute() gives a negative number when python3 cannot be started and the interpreter's
        // exit code otherwise, so anything but zero skips the test.
        if (QProcess::execute(QStringLiteral("python3"),
                              {QStringLiteral("-c"), QStringLiteral("import cryptography")}) != 0)
            QSKIP("python3 with the cryptography package is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("accounts.qvbackup"));
        saveAccountsFile(path, writeBackup(sample(), kPassword));
        QProcess reader;
        reader.start(
            QStringLiteral("python3"),
            {test::sourcePath(QStringLiteral("tests/utils/backup_file/read_backup.py")), path, kPassword});
        // The reader derives the key at the default cost in a fresh interpreter, so it gets a
        // minute, twice the usual thirty seconds of QProcess.
        QVERIFY(reader.waitForFinished(60000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        // Output that is not JSON falls through to an empty array here, and the size check below
        // then fails.
        const QJsonArray entries = QJsonDocument::fromJson(reader.readAllStandardOutput())
                                       .object()
                                       .value(QStringLiteral("accounts"))
                                       .toArray();
        QCOMPARE(entries.size(), 3);
        // The colon must stay part of the name and not split off an issuer.
        QCOMPARE(entries.at(1).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("ACME:Иван"));
        // toInt() gives 0 for a JSON string, so this also shows that the reader reports digits as
        // a number.
        QCOMPARE(entries.at(1).toObject().value(QStringLiteral("digits")).toInt(), 8);
        QCOMPARE(entries.at(2).toObject().value(QStringLiteral("algorithm")).toString(),
                 QStringLiteral("sha512"));
    }

    void savedOwnerOnlyAndWhole() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b"));
        // The path starts out with an older file that group and others may read, so the save has
        // to tighten the mode as well as replace the content.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        old.close();
        const QByteArray content = writeBackup(sample(), kPassword, kFast);
        saveAccountsFile(path, content);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // st_mode also carries the file type; the mask leaves the permission bits, and 0600 is
        // read and write for the owner alone.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), content);
        // A folder that is not there: an error naming the path, nothing half-written.
        QVERIFY_EXCEPTION_THROWN(saveAccountsFile(dir.filePath(QStringLiteral("no/such/b")), content),
                                 StorageException);
    }

    // One flipped byte anywhere is refused: a wrong password where the password check itself is
    // hit, damage everywhere else; the magic makes it no backup at all.
    void everyFlippedByteIsRefused_data() {
        // Negative positions count from the end of the file, which reaches the tag without knowing
        // how long the ciphertext is.
        QTest::addColumn<int>("at");
        QTest::addColumn<AccountsFileProblem>("problem");
        // The magic is positions 0 to 7. Position 8, the version, is covered by
        // newerVersionIsRefusedBeforeAnythingElse().
        QTest::newRow("magic") << 3 << AccountsFileProblem::NotRecognised;
        QTest::newRow("kdf id") << 9 << AccountsFileProblem::Damaged;
        QTest::newRow("N") << 10 << AccountsFileProblem::Damaged;
        QTest::newRow("p") << 12 << AccountsFileProblem::Damaged;
        QTest::newRow("salt") << 20 << AccountsFileProblem::Damaged;
        QTest::newRow("nonce") << 35 << AccountsFileProblem::Damaged;
        // The verifier lies within the first 57 bytes, which the header check covers, so a flip
        // here reads as damage and not as a wrong password.
        QTest::newRow("verifier") << 45 << AccountsFileProblem::Damaged;
        // The header check takes positions 57 to 64, and the ciphertext starts at 65.
        QTest::newRow("header check") << 60 << AccountsFileProblem::Damaged;
        QTest::newRow("ciphertext first") << 65 << AccountsFileProblem::Damaged;
        QTest::newRow("ciphertext middle") << 100 << AccountsFileProblem::Damaged;
        // The tag is the last 16 bytes, so -16 is its first byte and -1 its last.
        QTest::newRow("tag first") << -16 << AccountsFileProblem::Damaged;
        QTest::newRow("tag last") << -1 << AccountsFileProblem::Damaged;
    }
    void everyFlippedByteIsRefused() {
        QFETCH(int, at);
        QFETCH(AccountsFileProblem, problem);
        QByteArray file = writeBackup(sample(), kPassword, kFast);
        // In a file of 300 bytes, -16 becomes 284 and -1 becomes 299.
        const int position = at < 0 ? file.size() + at : at;
        // XOR with 0x04 turns over exactly one bit, so the byte changes whatever it held; the N
        // byte, for instance, goes from 10 to 14.
        file[position] = char(file.at(position) ^ 0x04);
        QCOMPARE(problemOf(readAccountsFile(file, kPassword)), problem);
    }

    void wrongPasswordIsToldApart() {
        const QByteArray file = writeBackup(sample(), kPassword, kFast);
        // Only the case of the first letter differs from kPassword. The header is intact, so the
        // mismatch is put down to the password and not to damage.
        QCOMPARE(problemOf(readBackupFile(file, QStringLiteral("Correct horse battery staple"))),
                 AccountsFileProblem::WrongPassword);
        // An empty password is one that fails, while a missing one (std::nullopt) makes
        // readAccountsFile() answer NeedsPassword.
        QCOMPARE(problemOf(readBackupFile(file, QString())), AccountsFileProblem::WrongPassword);
        QVERIFY_EXCEPTION_THROWN(writeBackup(sample(), QString()), FormatException);
    }

    void truncatedFilesAreDamaged() {
        const QByteArray file = writeBackup(sample(), kPassword, kFast);
        // The lengths cut at the borders of the layout: 8 leaves the magic alone, 9 adds the
        // version, 40 lacks the last byte of the nonce, 64 the last byte of the header check, 65
        // is a header with nothing after it, and 80 leaves 15 bytes where the tag alone takes 16.
        // The last two lose the whole tag and one byte of it.
        for (const int keep : {8, 9, 40, 64, 65, 80, int(file.size()) - 16, int(file.size()) - 1}) {
            QCOMPARE(problemOf(readAccountsFile(file.left(keep), kPassword)), AccountsFileProblem::Damaged);
        }
        // With less than the whole magic the data cannot be told to be a backup, hence the other
        // answer.
        QCOMPARE(problemOf(readAccountsFile(file.left(5), kPassword)), AccountsFileProblem::NotRecognised);
        // Bytes added at the end are no longer the tag.
        QCOMPARE(problemOf(readAccountsFile(file + "x", kPassword)), AccountsFileProblem::Damaged);
    }

    void newerVersionIsRefusedBeforeAnythingElse() {
        QByteArray file = writeBackup(sample(), kPassword, kFast);
        // The header check is left as it was and no longer matches, yet the answer is
        // NewerVersion, so the version has to be looked at before the check.
        file[8] = char(kBackupVersion + 1);
        QCOMPARE(problemOf(readAccountsFile(file, kPassword)), AccountsFileProblem::NewerVersion);
        // Nine bytes are just the magic and the version, and no password is given: the version
        // answer also comes before NeedsPassword and before the length is judged.
        QCOMPARE(problemOf(readAccountsFile(file.left(9), std::nullopt)), AccountsFileProblem::NewerVersion);
    }

    // A header asking for a key that would cost gigabytes or minutes is refused before any is
    // made, even with a correct header check.
    void absurdKeyCostIsRefused_data() {
        QTest::addColumn<int>("log2N");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("p");
        // scrypt needs 128 * N * r bytes, here 128 * 2^22 * 8, which is 4 GiB.
        QTest::newRow("4 GiB") << 22 << 8 << 1;
        // 2^40 does not fit a 32-bit integer, so a limit computed in one could wrap and let this
        // through.
        QTest::newRow("N 2^40") << 40 << 1 << 1;
        QTest::newRow("r 255") << 16 << 255 << 1;
        // The memory is a modest 64 MiB, 128 * 2^16 * 8; it is p that repeats the work 255 times,
        // so a limit on memory alone would not refuse this row.
        QTest::newRow("p 255, work") << 16 << 8 << 255;
        // The byte holds the logarithm, so 0 means N = 1. scrypt wants N above 1, and r and p of
        // at least 1.
        QTest::newRow("N 1") << 0 << 8 << 1;
        QTest::newRow("r 0") << 10 << 0 << 1;
        QTest::newRow("p 0") << 10 << 8 << 0;
    }
    void absurdKeyCostIsRefused() {
        QFETCH(int, log2N);
        QFETCH(int, r);
        QFETCH(int, p);
        // Written under a cheap key, then the header claims the absurd cost with a matching check.
        QByteArray file = writeBackup(sample(), kPassword, kFast);
        // char(255) is negative where char is signed, so the reader has to take these bytes as
        // unsigned to see 255.
        file[10] = char(log2N);
        file[11] = char(r);
        file[12] = char(p);
        // This has to follow the three writes above, because the check is the first 8 bytes of the
        // SHA-256 of positions 0 to 56. A stale one would give Damaged too, and the test would no
        // longer reach the cost limits.
        QByteArray digest = QCryptographicHash::hash(file.left(57), QCryptographicHash::Sha256).left(8);
        file.replace(57, 8, digest);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(problemOf(readAccountsFile(file, kPassword)), AccountsFileProblem::Damaged);
        // Damaged alone could also come after a long derivation; the time limit is what shows that
        // none was made.
        QVERIFY(timer.elapsed() < 1000);
    }

    // Entries a damaged or foreign writer might put in a correctly encrypted file are named, not
    // stored.
    void unusableEntriesAreListedWithTheirReason() {
        QList<ExternalAccount> accounts = sample();
        // writeBackup() takes these entries as they are; the refusals come from the reader.
        accounts.append(account(QStringLiteral("Old"), QStringLiteral("md5"),
                                QStringLiteral("JBSWY3DPEHPK3PXP"), QStringLiteral("MD5:6:30")));
        accounts.append(account(QStringLiteral("Odd"), QStringLiteral("digits"),
                                QStringLiteral("JBSWY3DPEHPK3PXP"), QStringLiteral("sha1:six:30")));
        // With neither issuer nor name the entry is listed by its place in the file, counted from
        // 1: three sample accounts and two bad ones come before it, so it is entry 6.
        accounts.append(account(QString(), QString(), QStringLiteral("not base32!")));
        const AccountsFileResult result = readBackupFile(writeBackup(accounts, kPassword, kFast), kPassword);
        const auto *read = std::get_if<AccountsFile>(&result);
        QVERIFY(read);
        // Bad entries do not spoil the good ones beside them.
        QCOMPARE(read->accounts, sample());
        const QList<SkippedFileEntry> expected{{QStringLiteral("Old: md5"), ExternalRefusal::Unsupported},
                                               {QStringLiteral("Odd: digits"), ExternalRefusal::OutOfRange},
                                               {QStringLiteral("entry 6"), ExternalRefusal::BadSecret}};
        QCOMPARE(read->skipped, expected);
    }

    // A file without accounts is valid content, not damage.
    void emptyBackupRoundTrips() {
        const AccountsFileResult result = readBackupFile(writeBackup({}, kPassword, kFast), kPassword);
        // The get_if test guards std::get, which would throw if the result held a problem.
        QVERIFY(std::get_if<AccountsFile>(&result) && std::get<AccountsFile>(result).accounts.isEmpty());
    }
};

// Runs under QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBackupFile)
#include "tst_backup_file.moc"
