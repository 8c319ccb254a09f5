/*
 * Feeds account export files to readForeignFile and compares what comes back with expectations
 * written as plain strings. A result holds either a problem for the whole file or an AccountsFile
 * with the kept accounts and the skipped entries, and the helpers turn each of these into text
 * such as "Deno|Mason|SHA1:6:30". Fixture files cover the formats as real apps write them; bytes
 * built in the code cover damage, limits and entries that must be refused. Secrets are left out of
 * the text form, so for the fixtures they are checked by computing a code and comparing it with
 * the external oathtool program.
 */
#include "late/builtin_codecs.h"
#include "utils/account_files/foreign_files.h"
#include "utils/support/otp_generator.h"

#include "tests/support/temp_dirs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace qv;

namespace {

// The path is resolved by test::sourcePath, so it is given relative to the source tree. A fixture
// that cannot be opened ends the whole run through qFatal: with empty bytes, a row that expects a
// refusal could pass for the wrong reason.
QByteArray dataFile(const QString &name) {
    QFile file(test::sourcePath(QStringLiteral("tests/utils/account_files/data/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// There is no default case, so a compiler that checks switches over enums can point out an
// enumerator that was added but not named here. The "?" after the switch is reached only by a
// value outside the cases, and it matches no expected text.
QString reasonName(ExternalRefusal why) {
    switch (why) {
    case ExternalRefusal::Unreadable:
        return QStringLiteral("Unreadable");
    case ExternalRefusal::NoSecret:
        return QStringLiteral("NoSecret");
    case ExternalRefusal::BadSecret:
        return QStringLiteral("BadSecret");
    case ExternalRefusal::Unsupported:
        return QStringLiteral("Unsupported");
    case ExternalRefusal::OutOfRange:
        return QStringLiteral("OutOfRange");
    case ExternalRefusal::Hotp:
        return QStringLiteral("Hotp");
    case ExternalRefusal::Steam:
        return QStringLiteral("Steam");
    }
    return QStringLiteral("?");
}

QString problemName(AccountsFileProblem problem) {
    switch (problem) {
    case AccountsFileProblem::NotRecognised:
        return QStringLiteral("NotRecognised");
    case AccountsFileProblem::NeedsPassword:
        return QStringLiteral("NeedsPassword");
    case AccountsFileProblem::WrongPassword:
        return QStringLiteral("WrongPassword");
    case AccountsFileProblem::Damaged:
        return QStringLiteral("Damaged");
    case AccountsFileProblem::NewerVersion:
        return QStringLiteral("NewerVersion");
    case AccountsFileProblem::TooLarge:
        return QStringLiteral("TooLarge");
    }
    return QStringLiteral("?");
}

// The outcome as one comparable text: the problem's name, or nothing for a file that was read.
QString outcome(const AccountsFileResult &result) {
    // std::get_if gives null when the variant holds another type, so a file that was read yields a
    // null QString. That compares equal to an empty one in QCOMPARE, which is how the tests ask
    // for success.
    if (const auto *problem = std::get_if<AccountsFileProblem>(&result))
        return problemName(*problem);
    return QString();
}

QStringList accountsOf(const AccountsFile &file) {
    QStringList out;
    for (const ExternalAccount &a : file.accounts)
        out << a.issuer + QLatin1Char('|') + a.name + QLatin1Char('|') + a.parameters;
    return out;
}

// The label comes from the reader and is compared exactly, so the expectations also fix how a
// skipped entry is named to the user: "issuer: name", a bare name, or "entry N" for one that has
// neither.
QStringList skippedOf(const AccountsFile &file) {
    QStringList out;
    for (const SkippedFileEntry &s : file.skipped)
        out << s.label + QLatin1Char('|') + reasonName(s.reason);
    return out;
}

// Asks oathtool for the code at a fixed moment: -b says the secret is Base32, -s takes the period
// with its unit ("30s"), and --now=@ takes seconds since the epoch. If the program cannot be
// started, the output is empty and the caller's comparison fails, so oathtool has to be installed
// where these tests run.
QString oathtoolCode(const QString &secret, const QString &algorithm, qint64 digits, qint64 period,
                     qint64 at) {
    QProcess p;
    p.start(QStringLiteral("oathtool"),
            {QStringLiteral("--totp=") + algorithm.toUpper(), QStringLiteral("-b"), QStringLiteral("-d"),
             QString::number(digits), QStringLiteral("-s"), QString::number(period) + QLatin1Char('s'),
             QStringLiteral("--now=@") + QString::number(at), secret});
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// Three accounts that differ in algorithm, digits and period at once, so a reader that ignored a
// field and fell back to 6 digits and 30 seconds would show up in the second and third.
const QStringList kTotp = {QStringLiteral("Deno|Mason|SHA1:6:30"), QStringLiteral("SPDX|James|SHA256:7:20"),
                           QStringLiteral("Airbnb|Elijah|SHA512:8:50")};
const QStringList kHotp = {QStringLiteral("Issuu: James|Hotp"), QStringLiteral("Air Canada: Benjamin|Hotp"),
                           QStringLiteral("WWE: Mason|Hotp")};
const QStringList kSteam = {QStringLiteral("Boeing: Sophia|Steam")};

// Takes the list by value, so the caller's list and the shared constants stay in their own order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a partner named with _data runs once per
// row of the table the partner fills, and QFETCH reads the columns by name, so a variable must
// match its column in both name and type.
class TestForeignFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Migration links inside files are read by the codecs the app loads late; here, linked in.
    void initTestCase() { qv::useCodecs(qv::builtInCodecs()); }

    // Export files written by the apps themselves (see data/README.md): every account they hold
    // that the app can keep, with its parameters, and every other one named with its reason.
    void readsRealExports_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QStringList>("skipped");
        // A null QString stands for a file without a password; readsRealExports turns it into
        // std::nullopt.
        const QString none;
        const QString test = QStringLiteral("test");
        auto row = [](const char *file, const QString &password, const char *format,
                      const QStringList &accounts, const QStringList &skipped) {
            QTest::newRow(file) << QString::fromLatin1(file) << password << QString::fromLatin1(format)
                                << accounts << skipped;
        };
        // The file name also serves as the row name, so a failure says which fixture it came from.
        // The expected format is the identifier the reader reports, which is the same for the
        // plain and the encrypted export of one app.
        row("plain.txt", none, "otpauth-list", kTotp, kHotp + kSteam);
        row("ente_auth.txt", none, "otpauth-list",
            {QStringLiteral("Airbnb|Elijah|SHA512:8:50"), QStringLiteral("Deno|Mason|SHA1:6:30"),
             QStringLiteral("SPDX|James|SHA256:7:20")},
            kHotp + kSteam);
        row("aegis_plain.json", none, "aegis", kTotp, kHotp + kSteam);
        row("aegis_encrypted.json", test, "aegis", kTotp, kHotp + kSteam);
        row("andotp_plain.json", none, "andotp", kTotp, kHotp + kSteam);
        row("andotp_encrypted.bin", test, "andotp", kTotp, kHotp + kSteam);
        // Written before andOTP kept issuers (labels "issuer - issuer:name") or knew Steam.
        row("andotp_encrypted_old.bin", test, "andotp", kTotp, kHotp);
        // Schema 1 knew neither parameters nor counters: every service is SHA1, 6 digits, 30 s.
        row("2fas_authenticator.json", none, "2fas",
            {QStringLiteral("Deno|Mason|sha1:6:30"), QStringLiteral("SPDX|James|sha1:6:30"),
             QStringLiteral("Airbnb|Elijah|sha1:6:30"), QStringLiteral("Issuu|James|sha1:6:30"),
             QStringLiteral("Air Canada|Benjamin|sha1:6:30"), QStringLiteral("WWE|Mason|sha1:6:30")},
            {});
        // Schema 2 had no token type yet; its services without a period were shown as 30 s codes.
        const QStringList schema2 = {
            QStringLiteral("Deno|Mason|SHA1:6:30"), QStringLiteral("Airbnb|Elijah|SHA512:8:50"),
            QStringLiteral("Issuu|James|SHA1:6:30"), QStringLiteral("WWE|Mason|SHA512:8:30")};
        row("2fas_authenticator_plain.2fas", none, "2fas", schema2, {});
        row("2fas_authenticator_encrypted.2fas", test, "2fas", schema2, {});
        row("2fas_authenticator_plain_v3.2fas", none, "2fas", kTotp, kHotp);
        row("2fas_authenticator_encrypted_v3.2fas", test, "2fas", kTotp, kHotp);
        // These exports held one TOTP service only.
        row("2fas_authenticator_plain_v4.2fas", none, "2fas", {QStringLiteral("Deno|Mason|SHA1:6:30")},
            kHotp + kSteam);
        row("2fas_authenticator_encrypted_v4.2fas", test, "2fas", {QStringLiteral("Deno|Mason|SHA1:6:30")},
            kHotp + kSteam);
        row("freeotp_plus.json", none, "freeotp-plus", kTotp, kHotp);
        // The JSON and the CSV export must both be reported as "bitwarden", while other password
        // manager tables read further down are reported as "csv". The skipped entry here has no
        // issuer, so its label is the name alone.
        row("bitwarden.json", none, "bitwarden", kTotp, {QStringLiteral("Test Steam|Steam")});
        row("bitwarden.csv", none, "bitwarden", kTotp, {QStringLiteral("Test 4|Steam")});
    }
    void readsRealExports() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, format);
        QFETCH(QStringList, accounts);
        QFETCH(QStringList, skipped);
        const AccountsFileResult result = readForeignFile(
            dataFile(file), password.isEmpty() ? std::nullopt : std::optional<QString>(password));
        // QCOMPARE returns from the test when it fails, so std::get below is reached only when the
        // variant holds an AccountsFile; otherwise it would throw.
        QCOMPARE(outcome(result), QString());
        const AccountsFile &read = std::get<AccountsFile>(result);
        QCOMPARE(read.format, format);
        // Both sides are sorted because the fixtures share one set of expectations but need not
        // list their accounts in the same order. Sorting keeps duplicates, so an account read
        // twice still fails.
        QCOMPARE(sorted(accountsOf(read)), sorted(accounts));
        QCOMPARE(sorted(skippedOf(read)), sorted(skipped));

        // Every account gives the code oathtool gives for the same secret and parameters.
        const qint64 at = 1700000000;
        for (const ExternalAccount &account : read.accounts) {
            // The parameter text is parsed back into numbers here, so the test also shows that
            // what the reader stored can be used to generate codes. An empty algorithm is taken as
            // SHA1.
            const auto inputs = otpInputs(QStringLiteral("otpauth"), account.parameters);
            QVERIFY(inputs);
            const QString algorithm =
                inputs->algorithm.isEmpty() ? QStringLiteral("SHA1") : inputs->algorithm;
            // The counter is the number of whole periods since the epoch: 1700000000 / 30 gives
            // 56666666, with the remainder of 20 seconds dropped. oathtool gets the time itself
            // and does its own division.
            const QString ours =
                getOtp(account.secret, at / inputs->period, algorithm, false, inputs->digits);
            QCOMPARE(ours, oathtoolCode(account.secret, algorithm, inputs->digits, inputs->period, at));
            // Catches a lost leading zero, and also the case where both codes are empty, which the
            // comparison above would let through.
            QCOMPARE(ours.size(), int(inputs->digits));
        }
    }

    // The password question and its answers; an altered or cut file never reads as another one.
    void encryptedFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("damage"); // 0 none, 1 flip a byte in the middle, 2 cut in half
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        const char *files[] = {"aegis_encrypted.json", "andotp_encrypted.bin",
                               "2fas_authenticator_encrypted.2fas", "2fas_authenticator_encrypted_v3.2fas",
                               "2fas_authenticator_encrypted_v4.2fas"};
        for (const char *file : files) {
            const QString f = QString::fromLatin1(file);
            // QString() is null and "" is empty but not null, and the test tells them apart with
            // isNull: the first means no password was given, the second is a wrong answer to the
            // question. Using isEmpty there would turn the "empty password" rows into
            // NeedsPassword.
            QTest::addRow("%s without password", file) << f << 0 << QString() << "NeedsPassword";
            QTest::addRow("%s wrong password", file) << f << 0 << "tset"
                                                     << "WrongPassword";
            QTest::addRow("%s empty password", file) << f << 0 << ""
                                                     << "WrongPassword";
        }
        // The expected problem depends on what the format lets the reader tell apart. Here the
        // password is proven on its own before the database is opened, so a changed database is
        // Damaged. In the rows for altered andOTP and 2FAS files a failed decryption looks the
        // same as a wrong password.
        QTest::addRow("aegis database altered") << "aegis_encrypted.json" << 1 << "test"
                                                << "Damaged";
        QTest::addRow("aegis cut") << "aegis_encrypted.json" << 2 << "test"
                                   << "Damaged";
        QTest::addRow("andotp altered") << "andotp_encrypted.bin" << 1 << "test"
                                        << "WrongPassword";
        QTest::addRow("andotp cut") << "andotp_encrypted.bin" << 2 << "test"
                                    << "WrongPassword";
        QTest::addRow("2fas altered") << "2fas_authenticator_encrypted_v4.2fas" << 1 << "test"
                                      << "WrongPassword";
        // Cutting the file leaves its JSON incomplete, so it is known to be damaged whatever the
        // password. The cut andOTP file above is plain binary without such a structure, and there
        // only the decryption fails.
        QTest::addRow("2fas cut") << "2fas_authenticator_encrypted_v4.2fas" << 2 << "test"
                                  << "Damaged";
        // The old andOTP format has no header: bytes no password opens are not known as anything.
        QTest::addRow("andotp old, wrong password") << "andotp_encrypted_old.bin" << 0 << "tset"
                                                    << "NotRecognised";
        QTest::addRow("andotp old, no password")
            << "andotp_encrypted_old.bin" << 0 << QString() << "NotRecognised";
    }
    void encryptedFiles() {
        QFETCH(QString, file);
        QFETCH(int, damage);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        QByteArray bytes = dataFile(file);
        if (damage == 1) {
            // A letter of Base64 or a byte of ciphertext, well inside the sealed part.
            const int at =
                file.endsWith(QLatin1String(".bin")) ? bytes.size() / 2 : bytes.indexOf("\"db\": \"") + 40;
            // The offset counts from the start of the marker, so 40 lands 23 characters past the
            // end of the 17 letters of "servicesEncrypted", within the encoded data. For a name
            // starting with "2fas" this replaces the position worked out above, whose marker
            // belongs to the other JSON format.
            const int pos =
                file.startsWith(QLatin1String("2fas")) ? bytes.indexOf("servicesEncrypted") + 40 : at;
            // Picks 'B' only when the byte is already 'A', so the byte is sure to change, and in
            // the text formats it stays a letter of the Base64 alphabet. The damage then reaches
            // the decryption instead of stopping at the decoding.
            bytes[pos] = bytes[pos] == 'A' ? 'B' : 'A';
        } else if (damage == 2) {
            bytes.truncate(bytes.size() / 2);
        }
        // Must test isNull rather than isEmpty, so that an empty password is still handed over as
        // an answer.
        const std::optional<QString> pw = password.isNull() ? std::nullopt : std::optional<QString>(password);
        QCOMPARE(outcome(readForeignFile(bytes, pw)), expected);
    }

    // Files that are not any export, or that ask for more than a file of accounts may.
    void refusesWholeFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << "NotRecognised";
        QTest::newRow("prose") << QByteArray("Dear diary,\ntoday I moved phones.\n") << "NotRecognised";
        QTest::newRow("other JSON") << QByteArray(R"({"name":"x","values":[1,2]})") << "NotRecognised";
        QTest::newRow("JSON number") << QByteArray("[1,2,3]") << "NotRecognised";
        // The length is given because the literal contains zero bytes; without it QByteArray would
        // stop at the first one and keep 8 bytes instead of 16.
        QTest::newRow("PNG header") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "NotRecognised";
        QTest::newRow("CSV without a code column")
            << QByteArray("name,username,password\nmail,alice,secret\n") << "NotRecognised";
        // An opening bracket repeated this often would exhaust the stack of a parser that recursed
        // without a limit. The file must end as an ordinary refusal.
        QTest::newRow("nested beyond the depth bound") << QByteArray(100000, '[') << "NotRecognised";
        // The first 700 bytes still show which format it is, so the answer is Damaged and not
        // NotRecognised: the user learns that the right file arrived incomplete.
        QTest::newRow("an Aegis file cut inside")
            << dataFile(QStringLiteral("aegis_plain.json")).left(700) << "Damaged";
        QTest::newRow("Aegis vault of a newer version")
            << QByteArray(
                   R"({"version":2,"header":{"slots":null,"params":null},"db":{"version":1,"entries":[]}})")
            << "NewerVersion";
        // The vault and the database inside it carry separate version numbers, and each is
        // checked. Vault version 1 with database version 3 is read in skipsEntriesWithReason, so 4
        // is the first database version refused.
        QTest::newRow("Aegis database of a newer version")
            << QByteArray(
                   R"({"version":1,"header":{"slots":null,"params":null},"db":{"version":4,"entries":[]}})")
            << "NewerVersion";
        QTest::newRow("2FAS schema of a newer version")
            << QByteArray(R"({"schemaVersion":5,"services":[]})") << "NewerVersion";
        // One byte over the limit, the smallest file that must be refused for its size. Spaces
        // alone are no known format, so TooLarge also shows that the size is checked before the
        // format.
        QTest::newRow("beyond the size bound") << QByteArray(int(maxAccountsFileSize) + 1, ' ') << "TooLarge";
        QByteArray many;
        // The loop includes the limit itself, so it writes maxAccountsFileEntries + 1 links, one
        // more than allowed. Each link is valid and has its own name, which leaves the count as
        // the reason for the refusal.
        for (int i = 0; i <= maxAccountsFileEntries; ++i)
            many += "otpauth://totp/A:" + QByteArray::number(i) + "?secret=JBFHX9CSUMMI2IFV\n";
        QTest::newRow("beyond the entry bound") << many << "TooLarge";
    }
    void refusesWholeFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // The answer must not depend on a password: the file is refused the same way with one and
        // without, and never leads to a password question.
        QCOMPARE(outcome(readForeignFile(bytes, QStringLiteral("test"))), expected);
        QCOMPARE(outcome(readForeignFile(bytes, std::nullopt)), expected);
    }

    // A file that names its own key derivation cost cannot make the reader allocate gigabytes or
    // hash for minutes: beyond the bounds it is refused before any work.
    void boundsKeyDerivation_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray aegis = dataFile(QStringLiteral("aegis_encrypted.json"));
        // scrypt needs about 128 * N * r bytes: 32 MiB for the fixture's N of 32768 and r of 8,
        // but 1 TiB for N = 2^30. Each row changes one parameter in a fresh copy. The search text
        // must match the fixture's spacing exactly; if it did not, the file would stay readable
        // and the row would fail.
        QTest::newRow("scrypt N 2^30") << QByteArray(aegis).replace("\"n\": 32768", "\"n\": 1073741824");
        QTest::newRow("scrypt r 2^20") << QByteArray(aegis).replace("\"r\": 8", "\"r\": 1048576");
        QTest::newRow("scrypt p 2^30") << QByteArray(aegis).replace("\"p\": 1", "\"p\": 1073741824");
        QByteArray andOtp = dataFile(QStringLiteral("andotp_encrypted.bin"));
        // The file starts with its iteration count, highest byte first. Setting the top two bytes
        // to 0x00 and 0x98 gives at least 152 * 65536 = 9961472 iterations, whatever the two lower
        // bytes hold.
        andOtp[0] = '\x00';
        andOtp[1] = '\x98'; // 0x0098xxxx: ten million iterations
        QTest::newRow("PBKDF2 ten million iterations") << andOtp;
    }
    void boundsKeyDerivation() {
        QFETCH(QByteArray, bytes);
        QElapsedTimer timer;
        timer.start();
        // The correct password is given, so neither a missing nor a wrong one can be the reason
        // for the refusal.
        QCOMPARE(outcome(readForeignFile(bytes, QStringLiteral("test"))), QStringLiteral("TooLarge"));
        // Refused before deriving anything, so well under the cost of the real file's own key.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    // Entries the app cannot keep are listed with the reason, whatever format brings them.
    void skipsEntriesWithReason() {
        // Each entry after the first differs from a good one in one respect, so each reason has a
        // single cause. Digits of 6.5 must be refused rather than cut to 6, and a missing secret
        // is told apart from one that is not Base32. For "yandex" and "motp" the type alone
        // decides.
        const QByteArray aegis =
            R"({"version":1,"header":{"slots":null,"params":null},"db":{"version":3,"entries":[
 {"type":"totp","name":"good","issuer":"A","info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA1","digits":6,"period":30}},
 {"type":"totp","name":"md5","issuer":"A","info":{"secret":"JBFHX9CSUMMI2IFV","algo":"MD5","digits":6,"period":30}},
 {"type":"totp","name":"digits","issuer":"A","info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA1","digits":0,"period":30}},
 {"type":"totp","name":"period","issuer":"A","info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA1","digits":6,"period":-5}},
 {"type":"totp","name":"float","issuer":"A","info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA1","digits":6.5,"period":30}},
 {"type":"totp","name":"secret","issuer":"A","info":{"secret":"not base32!","algo":"SHA1","digits":6,"period":30}},
 {"type":"totp","name":"nosecret","issuer":"A","info":{"algo":"SHA1","digits":6,"period":30}},
 {"type":"yandex","name":"yandex","issuer":"A","info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA256","digits":8,"period":30}},
 {"type":"motp","name":"motp","issuer":"A","info":{"secret":"JBFHX9CSUMMI2IFV"}},
 "not an entry"
]}})";
        const AccountsFileResult result = readForeignFile(aegis, std::nullopt);
        QCOMPARE(outcome(result), QString());
        const AccountsFile &file = std::get<AccountsFile>(result);
        QCOMPARE(accountsOf(file), QStringList{QStringLiteral("A|good|SHA1:6:30")});
        // Compared unsorted, so skipped entries must come in file order. The last one is a string
        // with no name to show and is called by its position, counted from 1 over all entries,
        // kept ones included: "entry 10".
        QCOMPARE(skippedOf(file),
                 (QStringList{"A: md5|Unsupported", "A: digits|OutOfRange", "A: period|OutOfRange",
                              "A: float|OutOfRange", "A: secret|BadSecret", "A: nosecret|NoSecret",
                              "A: yandex|Unsupported", "A: motp|Unsupported", "entry 10|Unreadable"}));
    }

    // Lists of links as people keep them by hand: comments, blank lines, CRLF, a byte order mark,
    // lines that are no link, and Google Authenticator's migration links among them.
    void readsLinkLists() {
        // One link that carries two accounts, one of them with an algorithm that cannot be kept.
        // It must yield one account and one skipped entry, not be accepted or refused as a whole.
        const QString migration = OtpAuthMigration().encode(
            {MigrationEntry{QStringLiteral("JBFHX9CSUMMI2IFV"), QStringLiteral("bob"), QStringLiteral("M"),
                            QStringLiteral("SHA1"), 6, 30},
             MigrationEntry{QStringLiteral("JBFHX9CSUMMI2IFV"), QStringLiteral("md5"), QStringLiteral("M"),
                            QStringLiteral("MD5"), 6, 30}});
        // section(..., 1) takes everything after the first "data=", so the encoded payload is kept
        // whole and put behind a full migration address.
        const QString migrationLink = QStringLiteral("otpauth-migration://offline?data=") +
                                      migration.section(QLatin1String("data="), 1);
        // The first comment contains commas and the word totp, yet the file must not be taken for
        // a CSV table. The byte order mark before it must not hide the '#', or the comment would
        // be listed as an unreadable entry.
        const QByteArray text = "\xEF\xBB\xBF# exported by hand: issuer,name,totp\r\n\r\n"
                                "otpauth://totp/ACME:alice?secret=jbsw%20y3dp ehpk3pxp&issuer=ACME\r\n"
                                "   // old phone\n"
                                "not a link at all\n" +
                                migrationLink.toUtf8() +
                                "\notpauth://totp/ACME:carol?secret=JBFHX9CSUMMI2IFV&digits=12\n"
                                "otpauth://totp/ACME:dave\n";
        const AccountsFileResult result = readForeignFile(text, std::nullopt);
        QCOMPARE(outcome(result), QString());
        const AccountsFile &file = std::get<AccountsFile>(result);
        QCOMPARE(file.format, QStringLiteral("otpauth-list"));
        // Lower-case "sha1:6:30" is what a link without parameters gets; bob's "SHA1" comes from
        // the migration entry, which names it.
        QCOMPARE(accountsOf(file), (QStringList{"ACME|alice|sha1:6:30", "M|bob|SHA1:6:30"}));
        // The link wrote the secret in lower case with an encoded and a plain space; it must be
        // stored in upper case without either.
        QCOMPARE(file.accounts.first().secret, QStringLiteral("JBFHX9CSUMMI2IFV"));
        // Comments and blank lines are not counted as entries: "not a link at all" is the fifth
        // line of the text but the second entry, after alice.
        QCOMPARE(skippedOf(file), (QStringList{"entry 2|Unreadable", "M: md5|Unsupported",
                                               "ACME: carol|OutOfRange", "ACME: dave|NoSecret"}));
    }

    // CSV exports of password managers, told apart by their header: 1Password (OTPAuth),
    // KeePassXC (TOTP, here with a bare secret) and quoted fields with commas and line breaks.
    void readsPasswordManagerCsv_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QStringList>("skipped");
        // The row "Plain" has no one-time code and must appear in neither list, since it is an
        // ordinary login. "Bank, main: bob" takes its label from the title and username columns,
        // not from the link, which says "Bank:bob". The line break inside the quoted note must not
        // start a new record.
        QTest::newRow("1Password")
            << QByteArray("Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes\r\n"
                          "Mail,https://mail.example,alice,pw,\"otpauth://totp/"
                          "Mail:alice?secret=JBFHX9CSUMMI2IFV&issuer=Mail\",false,false,,\r\n"
                          "\"Bank, "
                          "main\",https://bank.example,bob,pw,otpauth://hotp/"
                          "Bank:bob?secret=JBFHX9CSUMMI2IFV&counter=1,,,,\"two\nlines\"\r\n"
                          "Plain,,carol,pw,,,,,\r\n")
            << QStringList{"Mail|alice|sha1:6:30"} << QStringList{"Bank, main: bob|Hotp"};
        // A bare secret brings no issuer, name or parameters, so Forge and dave come from the
        // title and username columns and the rest from the defaults. A full link in the same
        // column keeps its own values, here SHA256 and 60 seconds.
        QTest::newRow("KeePassXC")
            << QByteArray(
                   "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last "
                   "Modified\",\"Created\"\n"
                   "\"Root\",\"Forge\",\"dave\",\"pw\",\"\",\"\",\"JBSW Y3DP EHPK 3PXP\",\"0\",\"\",\"\"\n"
                   "\"Root\",\"Broken\",\"erin\",\"pw\",\"\",\"\",\"key=1&step=30\",\"0\",\"\",\"\"\n"
                   "\"Root\",\"Link\",\"fay\",\"pw\",\"\",\"\",\"otpauth://totp/"
                   "Link:fay?secret=JBFHX9CSUMMI2IFV&period=60&algorithm=SHA256\",\"0\",\"\",\"\"\n")
            << QStringList{"Forge|dave|sha1:6:30", "Link|fay|SHA256:6:60"}
            << QStringList{"Broken: erin|BadSecret"};
    }
    void readsPasswordManagerCsv() {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, accounts);
        QFETCH(QStringList, skipped);
        const AccountsFileResult result = readForeignFile(csv, std::nullopt);
        QCOMPARE(outcome(result), QString());
        const AccountsFile &file = std::get<AccountsFile>(result);
        QCOMPARE(file.format, QStringLiteral("csv"));
        QCOMPARE(accountsOf(file), accounts);
        QCOMPARE(skippedOf(file), skipped);
    }
};

// Creates a QCoreApplication, so the tests need no display. The moc output is included after the
// class because a Q_OBJECT class defined in a .cpp file must be complete before its generated code
// is compiled.
QTEST_GUILESS_MAIN(TestForeignFiles)
#include "tst_foreign_files.moc"
