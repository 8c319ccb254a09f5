/*
 * Tests the codec that turns a list of accounts into a migration link and the data part of such a
 * link back into accounts. Decoding is checked on payloads a test helper builds from text-format
 * messages, and encoding by letting protoc read the result, so a mistake shared by both directions
 * cannot cancel itself out. Only then are the two run against each other. Broken payloads must
 * decode to an empty list, and a bad secret must give an empty link.
 */
#include "protoc_payload.h"

#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/support/base32.h"

#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

using namespace qv;

namespace {

// Cuts by length only and does not look at the prefix. An empty link gives an empty string, since
// mid() past the end returns a null one.
QString dataPart(const QString &link) {
    return link.mid(QStringView(OtpAuthMigration::kLinkPrefix).size());
}

// Name comes before issuer, and both are strings, so swapping them would still compile.
MigrationEntry entry(const QString &secret, const QString &name, const QString &issuer,
                     const QString &algorithm, qint64 digits, qint64 period) {
    return MigrationEntry{secret, name, issuer, algorithm, digits, period};
}

// Both secrets have a byte count divisible by five, so their Base32 needs no padding: 20 bytes
// give 32 characters, 10 bytes give 16.
const QString kSecretA = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"); // "12345678901234567890"
const QString kSecretB = QStringLiteral("MFRGGZDFMZTWQ2LK");                 // "abcdefghij"

} // namespace

Q_DECLARE_METATYPE(QList<MigrationEntry>)

class TestOtpAuthMigration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected lists show what decoding keeps: only TOTP accounts, in message order, with the
    // batch fields ignored. The counter of a TOTP account is read as its period, so 60 means 60
    // seconds. MD5 and a name such as "Initech:carol" pass through unchanged, since refusing and
    // splitting are left to readMigrationEntry.
    void decodesForeignPayloads_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QList<MigrationEntry>>("expected");

        // Three TOTP accounts and one HOTP, with the batch fields of a multi-part export.
        QTest::newRow("three TOTP, one HOTP")
            << QByteArray(
                   "version: 1 batch_size: 2 batch_index: 0 batch_id: -12345\n"
                   "otp_parameters { secret: \"12345678901234567890\" name: \"alice@example.com\" "
                   "  issuer: \"ACME\" algorithm: ALGORITHM_SHA1 digits: DIGIT_COUNT_SIX type: OTP_TYPE_TOTP "
                   "}\n"
                   "otp_parameters { secret: \"abcdefghij\" name: \"bob\" issuer: \"Hooli\" "
                   "  algorithm: ALGORITHM_SHA256 digits: DIGIT_COUNT_EIGHT type: OTP_TYPE_TOTP counter: 60 "
                   "}\n"
                   "otp_parameters { secret: \"12345\" name: \"counter\" algorithm: ALGORITHM_SHA1 "
                   "  digits: DIGIT_COUNT_SIX type: OTP_TYPE_HOTP counter: 5 }\n"
                   "otp_parameters { secret: \"abcdefghij\" name: \"Initech:carol\" issuer: \"Initech\" "
                   "  algorithm: ALGORITHM_MD5 type: OTP_TYPE_TOTP }\n")
            << QList<MigrationEntry>{
                   entry(kSecretA, "alice@example.com", "ACME", "SHA1", 6, 30),
                   entry(kSecretB, "bob", "Hooli", "SHA256", 8, 60),
                   entry(kSecretB, "Initech:carol", "Initech", "MD5", 6, 30),
               };
        // Absent fields fall back to SHA1, six digits and 30 seconds, and the issuer stays empty.
        QTest::newRow("missing enums and counter")
            << QByteArray("otp_parameters { secret: \"abcdefghij\" name: \"plain\" type: OTP_TYPE_TOTP }")
            << QList<MigrationEntry>{entry(kSecretB, "plain", "", "SHA1", 6, 30)};
        // The 7 is an enum number, not a count of digits. Unknown numbers take the defaults
        // instead of dropping the account.
        QTest::newRow("enum values outside the tables")
            << QByteArray("otp_parameters { secret: \"abcdefghij\" name: \"x\" algorithm: 9 digits: 7 "
                          "type: OTP_TYPE_TOTP }")
            << QList<MigrationEntry>{entry(kSecretB, "x", "", "SHA1", 6, 30)};
        // Three bytes are 24 bits, which take five Base32 characters, and three padding signs fill
        // the group of eight.
        QTest::newRow("SHA512, padded secret")
            << QByteArray("otp_parameters { secret: \"abc\" name: \"z\" algorithm: ALGORITHM_SHA512 "
                          "type: OTP_TYPE_TOTP counter: 45 }")
            << QList<MigrationEntry>{entry("MFRGG===", "z", "", "SHA512", 6, 45)};
        QTest::newRow("unspecified type is not imported")
            << QByteArray("otp_parameters { secret: \"abc\" name: \"z\" }") << QList<MigrationEntry>{};
        // A valid message without accounts gives the same empty list as an unreadable one, so a
        // caller cannot tell them apart by the result.
        QTest::newRow("no accounts") << QByteArray("version: 1") << QList<MigrationEntry>{};
    }
    void decodesForeignPayloads() {
        QFETCH(QByteArray, message);
        QFETCH(QList<MigrationEntry>, expected);
        const OtpAuthMigration codec;
        QCOMPARE(codec.decode(test::foreignPayload(message)), expected);
        // Raw "+", "/" and "=" (a payload that was never percent-encoded) read the same.
        QCOMPARE(codec.decode(test::foreignPayload(message, false)), expected);
    }

    void unreadablePayloadsGiveNoEntries_data() {
        QTest::addColumn<QString>("payload");
        // A readable payload, so that the rows built from it fail only because of the damage they
        // add.
        const QString good =
            test::foreignPayload("otp_parameters { secret: \"abc\" name: \"z\" type: OTP_TYPE_TOTP }");
        QTest::newRow("not Base64") << QStringLiteral("this is not base64 at all!");
        QTest::newRow("empty") << QString();
        // A stray escape at the end refuses everything, although the part before it is intact.
        QTest::newRow("truncated percent escape") << good + QStringLiteral("%3");
        QTest::newRow("percent escape not hex") << QStringLiteral("%G1") + good;
        // In a protobuf varint a set high bit means that more bytes follow. All three bytes have
        // it set, so the first field tag never ends.
        QTest::newRow("Base64 of bytes that are no message")
            << QString::fromLatin1(QByteArray("\xff\xff\xff").toBase64());
        // Undoes both encodings, drops the last two bytes and encodes again. The text layers stay
        // valid, but the account's length prefix now promises two bytes more than are left.
        QTest::newRow("message cut short") << QString::fromLatin1(QUrl::toPercentEncoding(
            QString::fromLatin1(QByteArray::fromBase64(QUrl::fromPercentEncoding(good.toLatin1()).toLatin1())
                                    .chopped(2)
                                    .toBase64())));
    }
    void unreadablePayloadsGiveNoEntries() {
        QFETCH(QString, payload);
        QVERIFY(OtpAuthMigration().decode(payload).isEmpty());
    }

    // Our links, read back by protoc with the fixture's copy of the message.
    void encodedLinksReadByProtoc() {
        // The odd values show what encoding evens out: a lower-case secret and "sha512" are
        // accepted, the unknown algorithm becomes SHA1, and seven digits become six. The period is
        // written as the counter, but 30 is left out, as is an empty issuer.
        const QList<MigrationEntry> entries{
            entry(kSecretA, "alice", "ACME", "SHA1", 6, 30),
            entry(kSecretB, "bob", "", "SHA256", 8, 60),
            entry(kSecretB.toLower(), "carol", "Initech", "sha512", 7, 45),
            entry(kSecretB, "dave", "", "weird", 6, 30),
        };
        const QString link = OtpAuthMigration().encode(entries);
        QVERIFY(link.startsWith(QStringView(OtpAuthMigration::kLinkPrefix)));
        // The layers come off in reverse order, percent-encoding first and then Base64.
        const QByteArray bytes =
            QByteArray::fromBase64(QUrl::fromPercentEncoding(dataPart(link).toLatin1()).toLatin1());
        // protoc prints one field per line with indentation; simplified() folds that into single
        // blanks to match the literal below.
        const QString text =
            QString::fromUtf8(test::protocMigration(QStringLiteral("--decode"), bytes)).simplified();
        QCOMPARE(text,
                 QStringLiteral(
                     "otp_parameters { secret: \"12345678901234567890\" name: \"alice\" issuer: \"ACME\" "
                     "algorithm: ALGORITHM_SHA1 digits: DIGIT_COUNT_SIX type: OTP_TYPE_TOTP } "
                     "otp_parameters { secret: \"abcdefghij\" name: \"bob\" algorithm: ALGORITHM_SHA256 "
                     "digits: DIGIT_COUNT_EIGHT type: OTP_TYPE_TOTP counter: 60 } "
                     "otp_parameters { secret: \"abcdefghij\" name: \"carol\" issuer: \"Initech\" "
                     "algorithm: ALGORITHM_SHA512 digits: DIGIT_COUNT_SIX type: OTP_TYPE_TOTP counter: 45 } "
                     "otp_parameters { secret: \"abcdefghij\" name: \"dave\" algorithm: ALGORITHM_SHA1 "
                     "digits: DIGIT_COUNT_SIX type: OTP_TYPE_TOTP }"));
    }

    void roundTripKeepsAccounts() {
        // Secrets of every length modulo 5 and names outside ASCII; the data part must need
        // percent-encoding for "+", "/" and "=" and still hold none of them raw.
        QList<MigrationEntry> entries;
        // Lengths 1 to 10 meet each remainder modulo 5 twice. The other fields vary with n but use
        // only values the format can carry: six or eight digits, and periods of 30, 45 or 60
        // seconds.
        for (int n = 1; n <= 10; ++n) {
            QByteArray secret;
            // The cast keeps the low eight bits. For n = 10 and i = 9 the sum is 271, the XOR
            // gives 0x1F4, and the byte stored is 0xF4.
            for (int i = 0; i < n; ++i)
                secret.append(char(0xFB ^ (i * 29 + n)));
            entries << entry(base32Encode(secret), QStringLiteral("имя %1").arg(n), n % 2 ? "ACME" : "",
                             n % 3 ? "SHA256" : "SHA1", n % 2 ? 8 : 6, 30 + 15 * (n % 3));
        }
        bool sawPadding = false;
        // Leaving out the last one or two accounts changes the message length. A length divisible
        // by three needs no Base64 padding, so padding is asked of at least one payload, not of
        // each.
        for (int count = entries.size(); count >= entries.size() - 2; --count) {
            const QList<MigrationEntry> some = entries.mid(0, count);
            const QString link = OtpAuthMigration().encode(some);
            const QString data = dataPart(link);
            QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9%]+$")).match(data).hasMatch(),
                     qPrintable(data));
            // Makes sure the payload really contains escaped "+" and "/"; otherwise the pattern
            // above would prove nothing about them.
            QVERIFY(data.contains(QLatin1String("%2B")) && data.contains(QLatin1String("%2F")));
            sawPadding = sawPadding || data.endsWith(QLatin1String("%3D"));
            // Split on "=" the link gives the payload as the second of exactly two pieces.
            QCOMPARE(link.split(QLatin1Char('=')).size(), 2);
            QCOMPARE(OtpAuthMigration().decode(data), some);
        }
        QVERIFY(sawPadding); // one of these three payloads needs Base64 padding
    }

    void digitsOtherThanEightBecomeSix() {
        const auto back = OtpAuthMigration().decode(dataPart(OtpAuthMigration().encode(
            {entry(kSecretB, "a", "", "SHA1", 7, 30), entry(kSecretB, "b", "", "SHA1", 8, 30)})));
        // Must come before the indexing below, because a failed QCOMPARE leaves the slot.
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0].digits, 6);
        QCOMPARE(back[1].digits, 8);
    }

    // Encoding is all or nothing: one secret that is not Base32 empties the whole link, even
    // beside a valid account, so no link comes out with an account missing.
    void invalidSecretGivesEmptyLink() {
        const OtpAuthMigration codec;
        QCOMPARE(codec.encode(
                     {entry(kSecretA, "a", "", "SHA1", 6, 30), entry("NOT-BASE32", "b", "", "SHA1", 6, 30)}),
                 QString());
    }
};

// No window system is needed to run these tests. The moc output follows because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestOtpAuthMigration)
#include "tst_otpauth_migration.moc"
