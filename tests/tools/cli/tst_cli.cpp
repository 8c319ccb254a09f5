// quorvant-cli as a user runs it: a separate process on a temporary data folder.
#include "cli_run.h"
#include "protoc_payload.h"
#include "task_runner.h"
#include "temp_dirs.h"

#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/secure_storage/secure_storage_plugin.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/storage/data_lock.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace qv;

namespace {

using test::Run;
using test::runProgram;

// The data folders come from the XDG variables the fixture points at a temporary folder, or
// from `dirs` when given.
Run cli(const QStringList &args, const test::TempDataDirs *dirs = nullptr) {
    // The input is empty, so runProgram closes the write channel at once and the CLI reads end of
    // file on its standard input. That makes a plain cli() call a run without a terminal and
    // without a PIN.
    return runProgram(QStringLiteral(QV_CLI_PATH), args, {}, dirs);
}

// Works only for secrets whose bytes are ASCII text, because the decoded bytes pass through the
// QString in Run::out, read as UTF-8. For example "MFRGGZDFMZTWQ2LK" decodes to "abcdefghij" and
// comes back as "6162636465666768696a". For other secrets use oathtoolBase32At.
QString hexOfBase32(const QString &base32) {
    // oathtool gets the key in hex; the Base32 text is decoded by coreutils' basenc, not by us.
    const Run r = runProgram(QStringLiteral("basenc"), {QStringLiteral("--base32"), QStringLiteral("-d")},
                             base32.toLatin1() + '\n');
    return QString::fromLatin1(r.out.toLatin1().toHex());
}

// The code for one moment, given in seconds since the epoch, so the result does not depend on when
// oathtool itself runs. With a period of 30, times 30 to 59 give the same code and 60 gives the
// next one.
QString oathtoolAt(const QString &base32, qint64 time, const QString &algorithm, int digits, int period) {
    return runProgram(QStringLiteral("oathtool"),
                      {QStringLiteral("--totp=") + algorithm, QStringLiteral("-d"), QString::number(digits),
                       QStringLiteral("-s"), QString::number(period),
                       QStringLiteral("--now=@") + QString::number(time), hexOfBase32(base32)})
        .out.trimmed();
}

// oathtool reading the Base32 secret itself (SHA1, 6 digits, 30 seconds), for secrets whose
// bytes are no text.
QString oathtoolBase32At(const QString &base32, qint64 time) {
    // "JBFHX9CSUMMI2IFV" needs this path: it decodes to "Hello!" followed by the bytes DE AD BE
    // EF, which would not survive the trip through a QString in hexOfBase32.
    return runProgram(QStringLiteral("oathtool"), {QStringLiteral("--totp"), QStringLiteral("--base32"),
                                                   QStringLiteral("--now=@") + QString::number(time), base32})
        .out.trimmed();
}

// A migration link as another authenticator exports it, made by protoc from the test data's
// own copy of the message.
QString foreignLink(const QByteArray &textFormat) {
    return QStringLiteral("otpauth-migration://offline?data=") + test::foreignPayload(textFormat);
}

// Each time-based entry differs in algorithm, digits or period, so a parameter that is dropped or
// mixed up shows in the codes. importListCode expects `counter` of such an entry to be its period
// (60 and 45, or 30 when absent), missing digits to mean 6, and the last, counter-based entry to
// be left out. The three time-based secrets are ASCII, as hexOfBase32 requires.
const QByteArray kThreeTotpOneHotp =
    "otp_parameters { secret: \"12345678901234567890\" name: \"alice@example.com\" issuer: \"ACME\" "
    "  algorithm: ALGORITHM_SHA1 digits: DIGIT_COUNT_SIX type: OTP_TYPE_TOTP }\n"
    "otp_parameters { secret: \"abcdefghij\" name: \"Hooli:bob\" issuer: \"Hooli\" "
    "  algorithm: ALGORITHM_SHA256 digits: DIGIT_COUNT_EIGHT type: OTP_TYPE_TOTP counter: 60 }\n"
    "otp_parameters { secret: \"0123456789abcdef\" name: \"carol\" algorithm: ALGORITHM_SHA512 "
    "  type: OTP_TYPE_TOTP counter: 45 }\n"
    "otp_parameters { secret: \"12345\" name: \"counter\" type: OTP_TYPE_HOTP counter: 5 }\n";

// Sets the app's PIN in the storage file of the current data folder, as the app would.
void setAppPin(const QString &pin) {
    // The path follows the XDG variables of this process, so a TempDataDirs must be alive here, or
    // the PIN would go into the user's own storage.
    SecureStoragePlugin plugin(paths::temporaryDirectory() + QLatin1Char('/') +
                               QString::fromLatin1(SecureStoragePlugin::fileName));
    // The secret is set before the write, so that the value is stored under the secret the CLI
    // uses to read it.
    plugin.setSecret(storageSecret());
    test::runTask(plugin.write(storage_key::userPassword, pin));
}

// Runs the CLI on a pseudo-terminal (script(1)), typing `typed` there: what a user at a
// terminal sees, the echo of the terminal included.
Run cliOnTerminal(const QStringList &args, const QByteArray &typed) {
    // script(1) takes the command as one string and hands it to a shell, so each argument is put
    // in single quotes. Arguments must therefore not contain a single quote themselves.
    QStringList quoted;
    for (const QString &arg : args)
        quoted << QLatin1Char('\'') + arg + QLatin1Char('\'');
    QProcess p;
    // -e passes on the exit status of the CLI, which the caller checks; without it script reports
    // its own. -q drops script's own messages, -f flushes the output as it comes, and the
    // typescript goes to /dev/null.
    p.start(QStringLiteral("script"),
            {QStringLiteral("-qefc"), QStringLiteral(QV_CLI_PATH " ") + quoted.join(QLatin1Char(' ')),
             QStringLiteral("/dev/null")});
    // The loop below runs only while the state is Running. Without this wait the process could
    // still be starting, the loop would end at once, and the PIN would be typed before the prompt.
    p.waitForStarted();
    // The prompt comes before the line is typed, so the echo is switched off by then.
    QElapsedTimer wait;
    wait.start();
    QByteArray seen;
    // The search is in all the output so far, as the prompt may arrive split over two reads. The
    // loop also ends after 20 seconds or when the process exits, so a missing prompt fails the
    // caller's checks instead of hanging the test.
    while (!seen.contains("PIN: ") && wait.elapsed() < 20000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        seen += p.readAllStandardOutput();
    }
    p.write(typed);
    p.closeWriteChannel();
    Run r = test::finishRun(p);
    // The loop has already taken this output from the process, so finishRun returns only what came
    // later. Putting it in front restores the whole session, prompt included.
    r.out.prepend(QString::fromUtf8(seen));
    return r;
}

} // namespace

// Each test drives the CLI through a series of separate processes that share nothing but the data
// folder, and checks exit status, standard output and standard error. Codes are compared with
// oathtool and QR images are read by zbarimg, so the app's own code is not its only judge. The
// statuses expected here are 0 for success, 1 for refused input, 2 for a wrong command line, 3 for
// data held by another process and 5 for a missing or wrong PIN.
class TestCli : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDirs> m_dirs;

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one, so no
    // account or PIN carries over from one to the next.
    void init() { m_dirs = std::make_unique<test::TempDataDirs>(); }
    void cleanup() { m_dirs.reset(); }

    void readingAFreshFolderCreatesNothing() {
        const Run list = cli({QStringLiteral("list")});
        QCOMPARE(list.status, 0);
        QCOMPARE(list.out, QString());
        const Run exported = cli({QStringLiteral("export")});
        QCOMPARE(exported.status, 0);
        // The notice goes to standard error, so a script that reads the links from standard output
        // gets nothing rather than a sentence.
        QVERIFY(exported.err.contains(QLatin1String("no external accounts")));
        QCOMPARE(QDir(m_dirs->dataHome()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void importListCode() {
        const Run imported = cli({QStringLiteral("import"), foreignLink(kThreeTotpOneHotp)});
        QCOMPARE(imported.status, 0);
        // The link holds four entries; the counter-based one is not counted.
        QCOMPARE(imported.out.trimmed(), QStringLiteral("imported 3 accounts"));

        const QStringList list = cli({QStringLiteral("list")}).lines();
        const QString bobId = QString::fromLatin1(QByteArray("Hooli:bob").toBase64());
        // An ID is the Base64 of "issuer:name". "Hooli:bob" with the issuer Hooli is split, not
        // given its prefix twice, and carol, who has no issuer, gets her name in both places. The
        // comparison also fixes the order, which is that of the link.
        QCOMPARE(list, (QStringList{QString::fromLatin1(QByteArray("ACME:alice@example.com").toBase64()) +
                                        "\texternal\t-\tACME\talice@example.com",
                                    bobId + "\texternal\t-\tHooli\tbob",
                                    QString::fromLatin1(QByteArray("carol:carol").toBase64()) +
                                        "\texternal\t-\tcarol\tcarol"}));

        // The codes as oathtool computes them for the same moment; a run that straddles a step
        // is compared with either side.
        const struct {
            // The secrets of kThreeTotpOneHotp in Base32, in the order of the link, since the loop
            // below matches rows by index.
            const char *secret;
            const char *algorithm;
            int digits;
            int period;
        } expected[] = {{"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", "SHA1", 6, 30},
                        {"MFRGGZDFMZTWQ2LK", "SHA256", 8, 60},
                        {"GAYTEMZUGU3DOOBZMFRGGZDFMY======", "SHA512", 6, 45}};
        // The CLI computes its codes somewhere between `before` and `after`. If they are 29 and 31
        // with a period of 30, the code may belong to step 0 or step 1, and both are accepted.
        // This holds as long as the run is shorter than one period.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const Run codes = cli({QStringLiteral("code")});
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(codes.status, 0);
        QCOMPARE(codes.lines().size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The columns are ID, label, code and seconds left.
            const QStringList columns = codes.lines().at(i).split(QLatin1Char('\t'));
            QCOMPARE(columns.size(), 4);
            const auto &e = expected[i];
            const QString a = oathtoolAt(e.secret, before, e.algorithm, e.digits, e.period);
            const QString b = oathtoolAt(e.secret, after, e.algorithm, e.digits, e.period);
            QVERIFY2(columns[2] == a || columns[2] == b, qPrintable(codes.lines().at(i) + " vs " + a));
            // The time left goes from the full period at the start of a step down to 1 in its last
            // second. A 0 would mean a code that has already expired.
            const int left = columns[3].toInt();
            QVERIFY(left >= 1 && left <= e.period);
        }
        QCOMPARE(codes.lines().at(1).section(QLatin1Char('\t'), 1, 1), QStringLiteral("Hooli:bob"));

        const Run one = cli({QStringLiteral("code"), bobId});
        QCOMPARE(one.status, 0);
        QCOMPARE(one.lines().size(), 1);
        QVERIFY(one.lines().first().startsWith(bobId + "\tHooli:bob\t"));
    }

    // rename: the account answers to its new ID with the same code (oathtool's); a label taken
    // by another account, an unknown ID and an empty label are refused and change nothing.
    void renameKeepsTheCode() {
        // SHA512 and 8 digits are not the defaults, so a rename that lost the parameters would
        // give a different code. The secret is ASCII, as oathtoolAt needs.
        const QString secret = QStringLiteral("MFRGGZDFMZTWQ2LK");
        QCOMPARE(
            cli({QStringLiteral("add"),
                 QStringLiteral("otpauth://totp/ACME:alice?secret=%1&algorithm=SHA512&digits=8").arg(secret)})
                .status,
            0);
        // The second account is there for the refusals below, where it tries to take the label of
        // the first.
        QCOMPARE(
            cli({QStringLiteral("add"), QStringLiteral("otpauth://totp/Beta:bob?secret=JBFHX9CSUMMI2IFV")})
                .status,
            0);
        // The ID is derived from the label, so renaming an account also changes its ID.
        const QString aliceId = QString::fromLatin1(QByteArray("ACME:alice").toBase64());
        const QString newId = QString::fromLatin1(QByteArray("Mail:alice@corp").toBase64());
        const Run renamed =
            cli({QStringLiteral("rename"), aliceId, QStringLiteral("Mail"), QStringLiteral("alice@corp")});
        QCOMPARE(renamed.status, 0);
        QCOMPARE(renamed.out.trimmed(),
                 QStringLiteral("renamed %1 to %2\tMail\talice@corp").arg(aliceId, newId));

        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const Run one = cli({QStringLiteral("code"), newId});
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(one.status, 0);
        // value(0) gives an empty string when nothing was printed, so the check below fails with
        // the output shown instead of asserting on a missing line.
        const QString code = one.lines().value(0).section(QLatin1Char('\t'), 2, 2);
        QVERIFY2(code == oathtoolAt(secret, before, QStringLiteral("SHA512"), 8, 30) ||
                     code == oathtoolAt(secret, after, QStringLiteral("SHA512"), 8, 30),
                 qPrintable(one.out));
        QCOMPARE(cli({QStringLiteral("code"), aliceId}).status, 1);

        const Run listed = cli({QStringLiteral("list")});
        const QString bobId = QString::fromLatin1(QByteArray("Beta:bob").toBase64());
        // In order: a label that the renamed account now holds, the ID that went away with the
        // rename, and an empty issuer with a name of only a space.
        const QStringList refused[] = {
            {QStringLiteral("rename"), bobId, QStringLiteral("Mail"), QStringLiteral("alice@corp")},
            {QStringLiteral("rename"), aliceId, QStringLiteral("X"), QStringLiteral("y")},
            {QStringLiteral("rename"), bobId, QString(), QStringLiteral(" ")}};
        for (const QStringList &args : refused) {
            const Run r = cli(args);
            QCOMPARE(r.status, 1);
            QVERIFY(!r.err.isEmpty());
        }
        QCOMPARE(cli({QStringLiteral("list")}).out, listed.out);
        // Missing arguments are a mistake in the command line, hence 2, while the well-formed but
        // refused renames above give 1.
        QCOMPARE(cli({QStringLiteral("rename"), bobId}).status, 2);
    }

    void addThenReplace() {
        const QString link = QStringLiteral("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV&issuer=ACME");
        const Run added = cli({QStringLiteral("add"), link});
        QCOMPARE(added.status, 0);
        // "QUNNRTphbGljZQ==" is the Base64 of "ACME:alice"; other tests use this ID too.
        QCOMPARE(added.out.trimmed(), QStringLiteral("added QUNNRTphbGljZQ==\tACME\talice"));
        // Same issuer and name, so the same ID: the second add replaces the account instead of
        // making another.
        QCOMPARE(cli({QStringLiteral("add"), link + "&period=60"}).status, 0);
        const QStringList list = cli({QStringLiteral("list")}).lines();
        QCOMPARE(list.size(), 1);
        const Run code = cli({QStringLiteral("code"), QStringLiteral("QUNNRTphbGljZQ==")});
        QCOMPARE(code.status, 0);
        // The replacement's parameters are the ones exported.
        const QString exported = cli({QStringLiteral("export")}).out.trimmed();
        // Takes everything after the first '=', which ends "data". Later '=' signs, such as Base64
        // padding, stay in the payload.
        const auto entries = OtpAuthMigration().decode(exported.section(QLatin1Char('='), 1));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().period, 60);
    }

    // `message` need only be part of standard error, so some rows give just the stable start or
    // middle of it. Status 2 goes with a command line that is not understood, 1 with a command
    // whose input is refused.
    void badInput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << 2 << "a command is needed";
        QTest::newRow("unknown command") << QStringList{"remove", "x"} << 2 << "unknown command";
        QTest::newRow("export with a stray argument") << QStringList{"export", "x"} << 2 << "unknown command";
        QTest::newRow("add text") << QStringList{"add", "hello"} << 1
                                  << "not added: not an otpauth://totp/ link";
        QTest::newRow("add hotp")
            << QStringList{"add", "otpauth://hotp/a:b?secret=AB&counter=1"} << 1
            << "not added: a counter-based (HOTP) account; only time-based codes are made";
        QTest::newRow("add MD5") << QStringList{"add", "otpauth://totp/a:b?secret=AB&algorithm=MD5"} << 1
                                 << "not added: the algorithm must be SHA1, SHA256 or SHA512";
        QTest::newRow("add without secret")
            << QStringList{"add", "otpauth://totp/a:b?issuer=a"} << 1 << "not added: the link has no secret";
        QTest::newRow("add digits out of range")
            << QStringList{"add", "otpauth://totp/a:b?secret=AB&digits=11"} << 1
            << "not added: digits must be";
        // Secrets codes could never be made from: nothing may pass for an added account.
        QTest::newRow("add secret not Base32")
            << QStringList{"add", "otpauth://totp/Typo:me?secret=JBSWY3DPEHPK3PX!"} << 1
            << "not added: the secret is empty or not Base32";
        // Base32 uses the letters A to Z and the digits 2 to 7, so "0" is outside it.
        QTest::newRow("add secret of digits") << QStringList{"add", "otpauth://totp/Typo:me?secret=0000"} << 1
                                              << "the secret is empty or not Base32";
        QTest::newRow("add empty secret") << QStringList{"add", "otpauth://totp/Typo:me?secret="} << 1
                                          << "the secret is empty or not Base32";
        // "%3D" is an encoded '=', so the secret is "====": not empty as text, but it holds no key
        // bytes.
        QTest::newRow("add secret of padding")
            << QStringList{"add", "otpauth://totp/Typo:me?secret=%3D%3D%3D%3D"} << 1
            << "the secret is empty or not Base32";
        // The only entry is bad, so the import as a whole fails with 1. With at least one good
        // entry it succeeds, see importAddsTheGoodEntriesAndNamesTheOthers.
        QTest::newRow("import of bad secrets only")
            << QStringList{"import",
                           foreignLink(
                               "otp_parameters { secret: \"\" name: \"empty\" type: OTP_TYPE_TOTP }\n")}
            << 1 << "empty: the secret is empty or not Base32";
        QTest::newRow("import other link")
            << QStringList{"import", "https://example.com/?x=1"} << 1 << "not a migration link";
        QTest::newRow("import non-Base64")
            << QStringList{"import", "otpauth-migration://offline?data=not*base64"} << 1
            << "no time-based accounts";
        // "bm9uZQ==" is well-formed Base64, of "none", so the refusal is about the account and not
        // the form of the ID.
        QTest::newRow("code of unknown account")
            << QStringList{"code", "bm9uZQ=="} << 1 << "no account with ID";
    }
    void badInput() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        const Run r = cli(args);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refused command prints nothing on standard output and leaves no account behind; the
        // row started with an empty folder, so the list must still be empty.
        QCOMPARE(r.out, QString());
        QCOMPARE(cli({QStringLiteral("list")}).out, QString());
    }

    // A secret as printed under a QR code (groups, lower case) is the same secret; it is stored
    // in the form codes are made from, and the code is oathtool's.
    void addNormalisesTheSecret() {
        // "%20" is an encoded space, so the CLI gets "jbsw y3dp ehpk 3pxp".
        const Run added = cli({QStringLiteral("add"),
                               QStringLiteral("otpauth://totp/ACME:alice?secret=jbsw%20y3dp%20ehpk%203pxp")});
        QCOMPARE(added.status, 0);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const Run code = cli({QStringLiteral("code"), QStringLiteral("QUNNRTphbGljZQ==")});
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(code.status, 0);
        const QString shown = code.lines().value(0).section(QLatin1Char('\t'), 2, 2);
        QVERIFY2(shown == oathtoolBase32At("JBFHX9CSUMMI2IFV", before) ||
                     shown == oathtoolBase32At("JBFHX9CSUMMI2IFV", after),
                 qPrintable(code.out));
        const auto entries =
            OtpAuthMigration().decode(cli({QStringLiteral("export")}).out.trimmed().section('=', 1));
        // The export shows the secret as stored: upper case and without the spaces.
        QCOMPARE(entries.value(0).secret, QStringLiteral("JBFHX9CSUMMI2IFV"));
    }

    // Good entries are added, the others named with the reason; the run still succeeds.
    void importAddsTheGoodEntriesAndNamesTheOthers() {
        // The last entry has a usable secret, so only its algorithm can be the reason for skipping
        // it.
        const Run imported =
            cli({QStringLiteral("import"),
                 foreignLink("otp_parameters { secret: \"12345678901234567890\" name: \"good\" "
                             "  issuer: \"ACME\" type: OTP_TYPE_TOTP }\n"
                             "otp_parameters { secret: \"\" name: \"blank\" issuer: \"ACME\" "
                             "  type: OTP_TYPE_TOTP }\n"
                             "otp_parameters { secret: \"abc\" name: \"old\" issuer: \"ACME\" "
                             "  algorithm: ALGORITHM_MD5 type: OTP_TYPE_TOTP }\n")});
        QCOMPARE(imported.status, 0);
        QCOMPARE(imported.out.trimmed(), QStringLiteral("imported 1 account"));
        QVERIFY2(imported.err.contains(QLatin1String("skipped 2")), qPrintable(imported.err));
        QVERIFY(imported.err.contains(QLatin1String("ACME:blank: the secret is empty or not Base32")));
        QVERIFY(imported.err.contains(QLatin1String("ACME:old: the algorithm must be")));
        const QStringList list = cli({QStringLiteral("list")}).lines();
        QCOMPARE(list.size(), 1);
        QVERIFY(list.first().endsWith(QLatin1String("\tACME\tgood")));
    }

    // Issuer and name as long as a user's code may make them: the id the app derives from them
    // is far beyond the cap on ids from the service, and the account still has its code.
    void longLabelsKeepTheirCode() {
        // Zhe takes two bytes in UTF-8, so the label is 120 * 2 + 1 + 200 = 441 bytes and its
        // Base64 ID 588 characters.
        const QString issuer = QString(120, QChar(0x0416)); // Cyrillic Zhe
        const QString name = QString(200, QLatin1Char('n'));
        // Only the issuer is encoded; the ':' after it stays plain, as the separator between
        // issuer and name.
        const QString link = QStringLiteral("otpauth://totp/") + QUrl::toPercentEncoding(issuer) + ':' +
                             name + QStringLiteral("?secret=JBFHX9CSUMMI2IFV");
        QCOMPARE(cli({QStringLiteral("add"), link}).status, 0);
        const QString id = QString::fromLatin1((issuer + ':' + name).toUtf8().toBase64());
        // Guards the point of the test: with shorter labels the ID would fall under the cap and
        // the test would prove nothing.
        QVERIFY(id.size() > 256);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const Run all = cli({QStringLiteral("code")});
        const Run one = cli({QStringLiteral("code"), id});
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(one.status, 0);
        const QStringList expected{oathtoolBase32At("JBFHX9CSUMMI2IFV", before),
                                   oathtoolBase32At("JBFHX9CSUMMI2IFV", after)};
        // Both ways to the code are checked, listing all accounts and looking up one by its long
        // ID.
        for (const Run &run : {all, one}) {
            QCOMPARE(run.lines().size(), 1);
            QVERIFY2(expected.contains(run.lines().first().section(QLatin1Char('\t'), 2, 2)),
                     qPrintable(run.out));
        }
    }

    void refusesToWriteWhileTheAppHoldsTheData() {
        QCOMPARE(cli({QStringLiteral("add"), QStringLiteral("otpauth://totp/A:a?secret=JBSWY3DP")}).status,
                 0);
        // The test process plays the app: it takes the lock on the same folder the CLI uses, and
        // the CLI is another process. The first account is added before that, so there is
        // something to read while the lock is held.
        DataLock appLock(paths::temporaryDirectory());
        QVERIFY(appLock.tryAcquire());
        const Run refused =
            cli({QStringLiteral("add"), QStringLiteral("otpauth://totp/B:b?secret=JBSWY3DP")});
        QCOMPARE(refused.status, 3);
        QVERIFY2(refused.err.contains(
                     QStringLiteral("held by process %1").arg(QCoreApplication::applicationPid())),
                 qPrintable(refused.err));
        // Reading goes on.
        QCOMPARE(cli({QStringLiteral("list")}).lines().size(), 1);
        // The same add that was refused must succeed once the lock is free, so the refusal was due
        // to the lock and not to the link.
        appLock.release();
        QCOMPARE(cli({QStringLiteral("add"), QStringLiteral("otpauth://totp/B:b?secret=JBSWY3DP")}).status,
                 0);
        QCOMPARE(cli({QStringLiteral("list")}).lines().size(), 2);
    }

    // With a PIN set in the app, codes and secrets are shown only for it; the other commands
    // and an empty data folder are unchanged.
    void pinGuardsCodesAndExport() {
        const QString link = QStringLiteral("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV");
        QCOMPARE(cli({QStringLiteral("add"), link}).status, 0);
        setAppPin(QStringLiteral("2468"));

        for (const QStringList &args :
             {QStringList{"code"}, QStringList{"code", "QUNNRTphbGljZQ=="}, QStringList{"export"}}) {
            // Standard input is closed and is no terminal, so there is nobody to ask and the
            // command refuses at once.
            const Run refused = cli(args);
            QCOMPARE(refused.status, 5);
            QVERIFY2(refused.err.contains(QLatin1String("a PIN is set in the app")), qPrintable(refused.err));
            QCOMPARE(refused.out, QString());
        }
        // --pin-stdin reads the PIN from standard input, for runs without a terminal.
        const Run code = runProgram(QStringLiteral(QV_CLI_PATH), {"code", "--pin-stdin"}, "2468\n");
        QCOMPARE(code.status, 0);
        QVERIFY(code.out.startsWith(QLatin1String("QUNNRTphbGljZQ==\tACME:alice\t")));
        const Run exported = runProgram(QStringLiteral(QV_CLI_PATH), {"export", "--pin-stdin"}, "2468\n");
        QCOMPARE(exported.status, 0);
        QVERIFY(exported.out.startsWith(QLatin1String("quorvant://resolve?data=")));
        QCOMPARE(cli({QStringLiteral("list")}).lines().size(), 1);

        // A wrong PIN costs the app's lock time before the refusal.
        QElapsedTimer timer;
        // Started right before the run. The time includes the start of the process, so only a
        // lower bound is checked.
        timer.start();
        const Run wrong = runProgram(QStringLiteral(QV_CLI_PATH), {"code", "--pin-stdin"}, "2469\n");
        // The status is the same as without a PIN; the message tells the two cases apart.
        QCOMPARE(wrong.status, 5);
        QVERIFY(timer.elapsed() >= 5000);
        QVERIFY2(wrong.err.contains(QLatin1String("wrong PIN")), qPrintable(wrong.err));
        QCOMPARE(wrong.out, QString());
    }

    // At a terminal the PIN is asked for and not echoed.
    void pinIsAskedOnTheTerminalWithoutEcho() {
        QCOMPARE(
            cli({QStringLiteral("add"), QStringLiteral("otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV")})
                .status,
            0);
        setAppPin(QStringLiteral("8642"));
        // On the pseudo-terminal the prompt, any echo and the result all arrive in r.out, which is
        // why the checks below search the text instead of comparing whole lines.
        const Run r = cliOnTerminal({QStringLiteral("code")}, "8642\n");
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QLatin1String("PIN: ")), qPrintable(r.out));
        QVERIFY2(!r.out.contains(QLatin1String("8642")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QLatin1String("QUNNRTphbGljZQ==\tACME:alice\t")), qPrintable(r.out));
    }

    // Export to PNGs, read them back with zbarimg, and import them into another data folder.
    void exportPngsDecodeAndImportElsewhere() {
        // Nine accounts are enough to need more than one link, which the check on `links` below
        // makes sure of.
        for (int i = 0; i < 9; ++i) {
            // arg() fills the lowest-numbered marker first, so the three calls fill %1 (in both
            // places), %2 and %3, while "%20" and "%40" stay as URL escapes. A fourth arg() would
            // overwrite "%20". The secrets differ in their last letter, A to I, and the periods
            // cycle through 30, 45 and 60.
            const QString link =
                QStringLiteral("otpauth://totp/Service%20%1:user%1%40example.com?secret=%2"
                               "&algorithm=SHA256&digits=8&period=%3")
                    .arg(i)
                    .arg(QStringLiteral("JBFHX9CSUMMI2IFVJBSWY3DPEHPK3PX%1").arg(char('A' + i)))
                    .arg(30 + 15 * (i % 3));
            QCOMPARE(cli({QStringLiteral("add"), link}).status, 0);
        }
        // Inside the fixture's folder, so the images go away with it. The test does not create the
        // folder; the export has to.
        const QString pngDir = m_dirs->root() + QStringLiteral("/png");
        const Run exported = cli({QStringLiteral("export"), QStringLiteral("--png"), pngDir});
        QCOMPARE(exported.status, 0);
        const QStringList links = exported.lines();
        QVERIFY(links.size() >= 2);
        const QStringList files = QDir(pngDir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), links.size());
        for (int i = 0; i < links.size(); ++i) {
            // Numbers start at 1, so links.at(0) belongs to quorvant-export-1.png. The name is
            // built here because sorting by name would put 10 before 2.
            const QString file = QDir(pngDir).filePath(QStringLiteral("quorvant-export-%1.png").arg(i + 1));
            // --raw leaves out the barcode type before the text, and -q the summary, so the output
            // is just the link.
            const Run scanned =
                runProgram(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
            QCOMPARE(scanned.status, 0);
            QCOMPARE(scanned.out.trimmed(), links.at(i));
        }
        // Read before `other` exists: this call relies on the XDG variables, which `other` then
        // points at its own folder.
        const QStringList listed = cli({QStringLiteral("list")}).lines();

        // Another, empty data folder (it also takes over the XDG variables until it goes).
        const test::TempDataDirs other;
        // Each link is imported by its own run and in order, so a link must be usable alone, and
        // the accounts end up in the order of `listed`.
        for (const QString &link : links)
            QCOMPARE(cli({QStringLiteral("import"), link}, &other).status, 0);
        QCOMPARE(cli({QStringLiteral("list")}, &other).lines(), listed);

        // Same secrets and parameters give the same codes; a step boundary between the two runs
        // is ridden out by running both again.
        auto codes = [](const Run &run) {
            // Keeps ID, label and code but drops the seconds left, which differ between two runs
            // even within one step.
            QStringList out;
            for (const QString &line : run.lines())
                out << line.section(QLatin1Char('\t'), 0, 2);
            return out;
        };
        QStringList here, there;
        // Both lists start empty and so equal; the isEmpty() test is what forces the first
        // attempt. If one run falls at second 29 and the other at 30, the codes differ and the
        // next attempt compares them within one step. Three attempts without a match fail below.
        for (int attempt = 0; attempt < 3 && (here.isEmpty() || here != there); ++attempt) {
            // The folder is named explicitly because the XDG variables still point at `other`.
            here = codes(cli({QStringLiteral("code")}, m_dirs.get()));
            there = codes(cli({QStringLiteral("code")}, &other));
        }
        // Without this, two empty outputs would count as equal.
        QCOMPARE(here.size(), 9);
        QCOMPARE(there, here);
    }
};

// A QCoreApplication is enough for QProcess and the storage plugin, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
