/*
 * Checks one-time codes against the published RFC 4226 and RFC 6238 vectors and against the
 * oathtool program, and tests each step on the way to a code by itself. Those steps are
 * otpInputs(), which turns an account's fields into algorithm, digits and period, timeFormat(),
 * which turns a moment into a counter, intToBytelist(), which lays the counter out as bytes, and
 * the Base32 decoding of the secret. getOtp() reports bad secrets and digit counts by exception
 * and an unknown algorithm by an empty code, while otpCodeAt() folds both into no value. The
 * comparisons with oathtool need it installed; without it they fail and are not skipped.
 */
#include "utils/support/base32.h"
#include "utils/support/errors.h"
#include "utils/support/otp_generator.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using namespace qv;

// Lets an optional string be a column type, so that a missing value can be told from an empty one
// in the table.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The ASCII secrets of the RFC test vectors, in Base32.
const QString kSecret20 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"); // "1234567890" x2
// RFC 6238 uses a key as long as the hash output, so SHA-256 needs 32 bytes: the same ten digits
// repeated and cut. That is 52 Base32 characters and four of padding.
const QString kSecret32 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
// The 64-byte key for SHA-512, 103 characters and one of padding.
const QString kSecret64 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
                                         "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA=");

QDateTime utc(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Failure comes back as text and not as an exception. The text equals no code, so a missing or
// failing oathtool shows up in the comparison of the calling test.
QString runOathtool(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("oathtool"), args);
    // waitForFinished() also returns false when the program could not be started, so the exit code
    // is only read after a real run.
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return QStringLiteral("<oathtool failed: %1>").arg(QString::fromLocal8Bit(p.readAllStandardError()));
    // The trimming takes off the final newline but keeps those between codes, at which
    // matchesOathtool() splits.
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}
} // namespace

class TestOtpGenerator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rfc4226Vectors_data() {
        QTest::addColumn<qint64>("counter");
        QTest::addColumn<QString>("code");
        // The position in the array is the counter.
        const char *codes[] = {"755224", "287082", "359152", "969429", "338314",
                               "254676", "287922", "162583", "399871", "520489"};
        for (int c = 0; c < 10; ++c)
            QTest::addRow("counter %d", c) << qint64(c) << QString::fromLatin1(codes[c]);
        // A value below 100000 keeps its leading zeros.
        QTest::newRow("counter 44, value 152") << qint64(44) << QStringLiteral("000152");
    }
    void rfc4226Vectors() {
        QFETCH(qint64, counter);
        QFETCH(QString, code);
        QCOMPARE(getOtp(kSecret20, counter, QStringLiteral("SHA1"), false, 6), code);
        // Neither the secret nor the algorithm name depends on letter case.
        QCOMPARE(getOtp(kSecret20.toLower(), counter, QStringLiteral("sha1"), false, 6), code);
    }

    void rfc6238Vectors_data() {
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("code");
        // The second and third times lie two seconds apart on either side of a step: 1111111109 /
        // 30 gives 37037036 and 1111111111 / 30 gives 37037037. The last one does not fit 32 bits.
        const qint64 times[] = {59, 1111111109, 1111111111, 1234567890, 2000000000, 20000000000};
        const struct {
            const char *algorithm;
            QString secret;
            const char *codes[6];
        } rows[] = {
            {"SHA1", kSecret20, {"94287082", "07081804", "14050471", "89005924", "69279037", "65353130"}},
            {"SHA256", kSecret32, {"46119246", "68084774", "67062674", "91819424", "90698825", "77737706"}},
            {"SHA512", kSecret64, {"90693936", "25091201", "99943326", "93441116", "38618901", "47863826"}},
        };
        for (const auto &r : rows) {
            for (int i = 0; i < 6; ++i)
                QTest::addRow("%s at %lld", r.algorithm, times[i])
                    << QString::fromLatin1(r.algorithm) << r.secret << times[i]
                    << QString::fromLatin1(r.codes[i]);
        }
    }
    void rfc6238Vectors() {
        QFETCH(QString, algorithm);
        QFETCH(QString, secret);
        QFETCH(qint64, time);
        QFETCH(QString, code);
        // For the first vector 59 / 30 gives counter 1.
        const qint64 counter = qv::timeFormat(utc(time), 30);
        QCOMPARE(getOtp(secret, counter, algorithm, false, 8), code);
        // Lower case, no padding, and the algorithm in any letter case: same code.
        QString bare = secret.toLower();
        // The padding is taken off one character at a time, up to four of them for the 32-byte
        // key.
        while (bare.endsWith(QLatin1Char('=')))
            bare.chop(1);
        QCOMPARE(getOtp(bare, counter, algorithm.toLower(), false, 8), code);
        // Six digits are the last six of the eight, zeros kept.
        QCOMPARE(getOtp(secret, counter, algorithm, false, 6), code.right(6));
    }

    void serviceSecretIsBase64() {
        // The service issues its secrets as Base64; same key bytes as the RFC 4226 secret.
        QCOMPARE(getOtp(QStringLiteral("MTIzNDU2Nzg5MDEyMzQ1Njc4OTA="), 1, QStringLiteral("sha1"), true, 6),
                 QStringLiteral("287082"));
        // The asterisk is outside the Base64 alphabet. QByteArray::fromBase64() skips such
        // characters by default, which would yield a code from a different key, so the secret has
        // to be checked strictly.
        QVERIFY_EXCEPTION_THROWN(getOtp(QStringLiteral("MTIz*NDU2"), 1, QStringLiteral("sha1"), true, 6),
                                 FormatException);
    }

    void rejectedSecrets_data() {
        QTest::addColumn<QString>("secret");
        // The decoder behind getOtp() takes no separators, so a secret typed in groups has to be
        // cleaned up before it gets here.
        QTest::newRow("blank") << QStringLiteral("GEZD GNBV");
        QTest::newRow("hyphen") << QStringLiteral("GEZD-GNBV");
        // The Base32 alphabet is A to Z and 2 to 7, so the 1 at the end is refused.
        QTest::newRow("digit outside alphabet") << QStringLiteral("GEZDGNB1");
        QTest::newRow("data after padding") << QStringLiteral("GE======GEZDGNBV");
        // The German sharp s turns into "SS" in upper case, and S is a valid Base32 letter, so a
        // check made only after the conversion would let it through.
        QTest::newRow("non-ASCII that upper-cases to letters") << QStringLiteral("GEZD\u00DFGNB");
    }
    void rejectedSecrets() {
        QFETCH(QString, secret);
        QVERIFY_EXCEPTION_THROWN(getOtp(secret, 0, QStringLiteral("SHA1"), false, 6), FormatException);
    }

    // Names have to match exactly apart from letter case: the hyphen in "SHA-1" is enough to make
    // it unknown.
    void unsupportedAlgorithmGivesEmptyCode_data() {
        QTest::addColumn<QString>("algorithm");
        QTest::newRow("md5") << QStringLiteral("md5");
        QTest::newRow("MD5") << QStringLiteral("MD5");
        QTest::newRow("SHA-1") << QStringLiteral("SHA-1");
        QTest::newRow("empty") << QString();
        QTest::newRow("SHA224") << QStringLiteral("SHA224");
    }
    void unsupportedAlgorithmGivesEmptyCode() {
        QFETCH(QString, algorithm);
        // An unknown algorithm is answered with an empty string, not an exception, unlike a bad
        // secret or digit count.
        QCOMPARE(getOtp(kSecret20, 0, algorithm, false, 6), QString());
        // The secret is not even looked at.
        QCOMPARE(getOtp(QStringLiteral("not base32!"), 0, algorithm, false, 6), QString());
    }

    // The expected value comes from oathtool in counter mode with counter 7, not from a published
    // vector.
    void emptySecretIsAnEmptyKey() {
        // HMAC with an empty key is still well defined; oathtool agrees.
        QCOMPARE(getOtp(QString(), 7, QStringLiteral("SHA1"), false, 6),
                 runOathtool({QStringLiteral("-c"), QStringLiteral("7"), QStringLiteral("")}));
    }

    void digitsOutsideRangeHaveNoCode() {
        QVERIFY_EXCEPTION_THROWN(getOtp(kSecret20, 0, QStringLiteral("SHA1"), false, 0), FormatException);
        // 10^18 is the last power of ten whose exponent is a usable digit count here: 10^19 is
        // beyond the largest signed 64-bit number, about 9.22 * 10^18.
        QVERIFY_EXCEPTION_THROWN(getOtp(kSecret20, 0, QStringLiteral("SHA1"), false, 19), FormatException);
        // Eighteen digits still fit a 64-bit power of ten; the 31-bit value is padded.
        QCOMPARE(getOtp(kSecret20, 0, QStringLiteral("SHA1"), false, 18),
                 QStringLiteral("000000001284755224"));
    }

    // The counter is hashed as eight bytes, highest first: 258 is 0x0102, so it ends in 01 02.
    void intToBytelistCases_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0") << qint64(0) << QByteArray(8, '\0');
        QTest::newRow("1") << qint64(1) << QByteArray::fromHex("0000000000000001");
        QTest::newRow("258") << qint64(258) << QByteArray::fromHex("0000000000000102");
        // Eight different bytes, so any two that changed places would be noticed.
        QTest::newRow("all bytes") << qint64(0x0102030405060708) << QByteArray::fromHex("0102030405060708");
        QTest::newRow("max") << std::numeric_limits<qint64>::max() << QByteArray::fromHex("7fffffffffffffff");
    }
    void intToBytelistCases() {
        QFETCH(qint64, value);
        QFETCH(QByteArray, bytes);
        QCOMPARE(qv::intToBytelist(value), bytes);
    }

    // The moments are in milliseconds, to show that the part below a second is dropped and not
    // rounded.
    void timeFormatCases_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("period");
        QTest::addColumn<qint64>("counter");
        // 59.999 s counts as 59, and 59 / 30 is 1. Rounding to 60 would give 2, the code of the
        // next step, one millisecond early.
        QTest::newRow("59.999 s / 30") << qint64(59999) << qint64(30) << qint64(1);
        QTest::newRow("60.000 s / 30") << qint64(60000) << qint64(30) << qint64(2);
        QTest::newRow("first second") << qint64(500) << qint64(30) << qint64(0);
        // A period that does not divide a minute: 45 * 24691357 is 1111111065, and the 44 seconds
        // left over are one short of the next step.
        QTest::newRow("period 45") << qint64(1111111109000) << qint64(45) << qint64(24691357);
        // The seconds exceed 32 bits here although the counter does not, so the division has to be
        // done in 64.
        QTest::newRow("year 2603") << qint64(20000000000000) << qint64(30) << qint64(666666666);
    }
    void timeFormatCases() {
        QFETCH(qint64, ms);
        QFETCH(qint64, period);
        QFETCH(qint64, counter);
        QCOMPARE(qv::timeFormat(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), period), counter);
        // The count does not depend on the time zone the moment is expressed in.
        QCOMPARE(qv::timeFormat(QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, 5 * 3600), period),
                 counter);
    }
    void timeFormatRejectsNonPositivePeriod() {
        // A period of zero would be a division by zero, and a negative one would turn the counter
        // negative; both are refused before that.
        QVERIFY_EXCEPTION_THROWN(qv::timeFormat(utc(100), 0), FormatException);
        QVERIFY_EXCEPTION_THROWN(qv::timeFormat(utc(100), -30), FormatException);
    }

    void base32RoundTrip() {
        // Every length modulo 5, so every amount of padding.
        for (int n = 0; n <= 11; ++n) {
            QByteArray bytes;
            // A fixed pattern that starts A5, 80, EF, so bytes with the top bit set are among
            // those tested.
            for (int i = 0; i < n; ++i)
                bytes.append(char(0xA5 ^ (i * 37)));
            const QString text = base32Encode(bytes);
            // The encoder always fills up to whole groups of eight characters, and the empty input
            // gives an empty text.
            QCOMPARE(text.size() % 8, 0);
            QCOMPARE(base32Decode(text), bytes);
        }
        QCOMPARE(base32Encode("foobar"), QStringLiteral("MZXW6YTBOI======")); // RFC 4648 section 10
    }

    // The key decides the kind of account: exactly "otpauth" means an external one, whose
    // parameters are taken from the device id; anything else, or none, is a service account with
    // fixed values and a Base64 secret.
    void inputsForAccounts_data() {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<std::optional<QString>>("deviceId");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<qint64>("digits");
        QTest::addColumn<qint64>("period");
        QTest::addColumn<bool>("base64");
        using O = std::optional<QString>;
        const O otp = QStringLiteral("otpauth");
        QTest::newRow("service ru") << O(QStringLiteral("ru")) << O(QStringLiteral("dev-1")) << true << "sha1"
                                    << qint64(6) << qint64(30) << true;
        QTest::newRow("service, no key") << O() << O() << true << "sha1" << qint64(6) << qint64(30) << true;
        // In capitals it is not the marker, so the parameters SHA512:8:60 are ignored and the
        // service values apply.
        QTest::newRow("marker is case-sensitive")
            << O(QStringLiteral("OTPAUTH")) << O(QStringLiteral("SHA512:8:60")) << true << "sha1" << qint64(6)
            << qint64(30) << true;
        // Missing parameters give the same sha1, 6 and 30 as a service account, but the secret
        // stays Base32.
        QTest::newRow("external, no parameters")
            << otp << O() << true << "sha1" << qint64(6) << qint64(30) << false;
        QTest::newRow("external sha256:8:60") << otp << O(QStringLiteral("sha256:8:60")) << true << "sha256"
                                              << qint64(8) << qint64(60) << false;
        // otpInputs() does not judge the algorithm; MD5 passes here and only getOtp() then has no
        // code for it.
        QTest::newRow("external, algorithm kept as written")
            << otp << O(QStringLiteral("MD5:6:30")) << true << "MD5" << qint64(6) << qint64(30) << false;
        // 10 digits and 86400 seconds are the largest values accepted; the table below has 11 and
        // 86401, each one step beyond.
        QTest::newRow("external, edges of the ranges") << otp << O(QStringLiteral("sha1:10:86400")) << true
                                                       << "sha1" << qint64(10) << qint64(86400) << false;
        // Wrong shapes and wrong values alike: too few parts, text or a blank where a number
        // belongs, zero and negative numbers, values over the limits, and one too long for 64
        // bits. None falls back to the defaults.
        const char *bad[] = {"sha1:6",
                             "sha1:x:30",
                             "sha1:6:thirty",
                             "sha1:6:0",
                             "sha1:6:-30",
                             "sha1:0:30",
                             "sha1:19:30",
                             "sha1: 6:30",
                             "sha1::30",
                             "",
                             "sha1:11:30",
                             "sha1:6:86401",
                             "sha1:6:2305843009213693952",
                             "sha1:99999999999999999999:30"};
        // The columns after usable are fillers; the test returns before it reads them.
        for (const char *b : bad)
            QTest::addRow("external, unusable \"%s\"", b)
                << otp << O(QString::fromLatin1(b)) << false << "" << qint64(0) << qint64(0) << false;
    }
    void inputsForAccounts() {
        QFETCH(std::optional<QString>, key);
        QFETCH(std::optional<QString>, deviceId);
        QFETCH(bool, usable);
        const auto inputs = otpInputs(key, deviceId);
        QCOMPARE(inputs.has_value(), usable);
        // There is nothing more to compare, and the lines below would dereference an empty
        // optional.
        if (!usable)
            return;
        QTEST(inputs->algorithm, "algorithm");
        QTEST(inputs->digits, "digits");
        QTEST(inputs->period, "period");
        QTEST(inputs->secretIsBase64, "base64");
    }

    void codeAtMomentHidesUnusableInput() {
        const OtpInputs external{QStringLiteral("sha1"), 8, 30, false};
        // 59 s with a period of 30 is counter 1, so this is the first SHA1 vector of
        // rfc6238Vectors_data().
        QCOMPARE(otpCodeAt(external, kSecret20, utc(59)), std::optional<QString>(QStringLiteral("94287082")));
        // getOtp() throws for this secret and returns an empty code for the algorithm below; a
        // caller of otpCodeAt() sees no value in both cases.
        QCOMPARE(otpCodeAt(external, QStringLiteral("not-base32"), utc(59)), std::nullopt);
        QCOMPARE(otpCodeAt({QStringLiteral("md5"), 6, 30, false}, kSecret20, utc(59)), std::nullopt);
    }

    // Independent cross-check: oathtool gets the key in hex, we get it in Base32.
    void matchesOathtool_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("period");
        QTest::addColumn<qint64>("time");
        const quint32 seed = QRandomGenerator::global()->generate();
        // Secrets and times differ from run to run. Seeding the generator with the logged number
        // gives the same rows again, which is how a failure is reproduced.
        qInfo("random secrets from seed %u", seed);
        QRandomGenerator rng(seed);
        // Only the lengths 10 and 20 encode without padding. With three algorithms, three digit
        // counts and three periods for each length there are 108 rows.
        const int lengths[] = {10, 16, 20, 33};
        for (int length : lengths) {
            QByteArray key(length, '\0');
            for (char &b : key)
                b = char(rng.bounded(256));
            for (const char *algorithm : {"SHA1", "SHA256", "SHA512"}) {
                for (int digits : {6, 7, 8}) {
                    for (int period : {30, 45, 60}) {
                        // The bound is unsigned because it exceeds a signed 32-bit integer, so
                        // some moments may lie beyond 2^31 seconds as well.
                        const qint64 time = qint64(rng.bounded(4000000000u));
                        QTest::addRow("%d bytes %s %d digits %ds", length, algorithm, digits, period)
                            << key << QString::fromLatin1(algorithm) << digits << period << time;
                    }
                }
            }
        }
    }
    void matchesOathtool() {
        QFETCH(QByteArray, key);
        QFETCH(QString, algorithm);
        QFETCH(int, digits);
        QFETCH(int, period);
        QFETCH(qint64, time);
        // Two windows ahead, so three consecutive steps are compared per row.
        const QStringList expected =
            runOathtool({QStringLiteral("--totp=") + algorithm, QStringLiteral("-d"), QString::number(digits),
                         QStringLiteral("-s"), QString::number(period), QStringLiteral("-w"),
                         QStringLiteral("2"), QStringLiteral("--now=@") + QString::number(time),
                         QString::fromLatin1(key.toHex())})
                .split(QLatin1Char('\n'));
        // Checked before the loop, because a failed oathtool run leaves a single line of error
        // text and at(1) would be out of range.
        QCOMPARE(expected.size(), 3);
        const QString secret = base32Encode(key);
        for (int step = 0; step < 3; ++step) {
            // Adding whole periods raises the counter by exactly one per step, also when the
            // moment lies in the middle of a period.
            const qint64 counter = qv::timeFormat(utc(time + qint64(step) * period), period);
            QCOMPARE(getOtp(secret, counter, algorithm, false, digits), expected.at(step));
        }
    }
};

// oathtool runs through QProcess, for which a QCoreApplication is enough; no display is needed.
QTEST_GUILESS_MAIN(TestOtpGenerator)
#include "tst_otp_generator.moc"
