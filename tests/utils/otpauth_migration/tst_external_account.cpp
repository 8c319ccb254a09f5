#include "utils/otpauth_migration/external_account.h"
#include "utils/support/base32.h"

#include <QtTest>

using namespace qv;

// Table columns and QFETCH need a registered metatype. The macro specialises a Qt template, so it
// has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(qv::MigrationEntry)
Q_DECLARE_METATYPE(qv::ExternalRefusal)

namespace {
// Sixteen upper-case Base32 characters hold 80 bits, exactly ten bytes, so no padding is needed.
// It is already in normal form and must come back unchanged.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
}

class TestExternalAccount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsOtpauthLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QString>("accountId");
        const QString s = QStringLiteral("secret=") + kSecret;
        // The parameter string is algorithm:digits:period, and its default here is what a link
        // without those parameters must yield. An empty accountId only means that the row has no
        // literal id to compare. Issuer and name go through UTF-8 because some rows are not ASCII.
        auto row = [&](const char *tag, const QString &link, const char *issuer, const char *name,
                       const char *parameters = "sha1:6:30", const char *accountId = "") {
            QTest::newRow(tag) << link << QString::fromUtf8(issuer) << QString::fromUtf8(name)
                               << QString::fromLatin1(parameters) << QString::fromLatin1(accountId);
        };
        // The id is the Base64 of "ACME:alice": ten bytes, hence sixteen characters ending in two
        // padding signs.
        row("issuer in label and query", "otpauth://totp/ACME:alice?" + s + "&issuer=ACME", "ACME", "alice",
            "sha1:6:30", "QUNNRTphbGljZQ==");
        row("issuer in label only", "otpauth://totp/ACME:alice?" + s, "ACME", "alice", "sha1:6:30",
            "QUNNRTphbGljZQ==");
        row("query issuer wins", "otpauth://totp/ACME:alice?" + s + "&issuer=Other", "Other", "alice");
        row("empty query issuer counts as none", "otpauth://totp/ACME:alice?issuer=&" + s, "ACME", "alice");
        row("name@issuer", "otpauth://totp/alice@ACME?" + s, "ACME", "alice");
        row("name@issuer, query issuer wins", "otpauth://totp/alice@ACME?" + s + "&issuer=Other", "Other",
            "alice");
        // A single piece serves as the issuer and leaves the name empty. The id keeps the colon
        // even then, being the Base64 of "alice:". With a query issuer, as in the next row, the
        // same piece becomes the name.
        row("name alone is the issuer", "otpauth://totp/alice?" + s, "alice", "", "sha1:6:30", "YWxpY2U6");
        row("name alone with query issuer", "otpauth://totp/alice?" + s + "&issuer=ACME", "ACME", "alice");
        // The label has to be split before it is percent-decoded. Decoding first would turn %3A
        // into a separator and give ACME and alice.
        row("encoded colon is not a separator", "otpauth://totp/ACME%3Aalice?" + s, "ACME:alice", "");
        row("encoded colon, query issuer", "otpauth://totp/ACME%3Aalice?" + s + "&issuer=X", "X",
            "ACME:alice");
        // A label of three pieces acts as if only the first were there: A is the issuer here, and
        // the name once the query supplies an issuer.
        row("three pieces", "otpauth://totp/A:b:c?" + s, "A", "");
        row("three pieces, query issuer", "otpauth://totp/A:b:c?" + s + "&issuer=I", "I", "A");
        row("percent-encoded UTF-8 label", "otpauth://totp/Example%20Co:j%C3%BCrgen?" + s, "Example Co",
            "jürgen");
        row("raw UTF-8 label", QStringLiteral("otpauth://totp/Пример:иван?") + s, "Пример", "иван");
        row("plus in the query is a blank", "otpauth://totp/x?" + s + "&issuer=ACME+Corp", "ACME Corp", "x");
        row("scheme and type in capitals", "OTPAUTH://TOTP/ACME:alice?" + s, "ACME", "alice");
        // The algorithm is matched without regard to case but its spelling is kept, so sha256 and
        // SHA256 give different parameter strings.
        row("lower-case sha256 kept as written", "otpauth://totp/ACME:alice?" + s + "&algorithm=sha256",
            "ACME", "alice", "sha256:6:30");
        row("digits and period", "otpauth://totp/a:b?" + s + "&algorithm=SHA512&digits=8&period=60", "a", "b",
            "SHA512:8:60");
        // Digits and period are checked as numbers yet copied as text, so leading zeros survive.
        row("digits and period kept as written", "otpauth://totp/a:b?" + s + "&digits=08&period=060", "a",
            "b", "sha1:08:060");
        row("fragment and other parameters ignored", "otpauth://totp/a:b?" + s + "&image=x.png#frag", "a",
            "b");
        row("no label", "otpauth://totp?" + s + "&issuer=ACME", "ACME", "");
    }
    void readsOtpauthLinks() {
        QFETCH(QString, link);
        const auto account = readOtpauthLink(link);
        // On failure QVERIFY returns from the slot, so the optional is not dereferenced when
        // empty.
        QVERIFY(account);
        QTEST(account->issuer, "issuer");
        QTEST(account->name, "name");
        QTEST(account->parameters, "parameters");
        QCOMPARE(account->secret, kSecret);
        QFETCH(QString, accountId);
        if (!accountId.isEmpty())
            QCOMPARE(account->accountId(), accountId);
        // Runs for every row, so the id stays tied to the issuer and name actually read, even
        // where no literal id is given.
        QCOMPARE(account->accountId(),
                 QString::fromLatin1((account->issuer + ":" + account->name).toUtf8().toBase64()));
    }

    void ignoresUnusableLinks_data() {
        QTest::addColumn<QString>("link");
        const QString s = QStringLiteral("secret=") + kSecret;
        QTest::newRow("hotp") << "otpauth://hotp/ACME:alice?" + s + "&counter=1";
        QTest::newRow("MD5") << "otpauth://totp/ACME:alice?" + s + "&algorithm=MD5";
        QTest::newRow("SHA-1 with hyphen") << "otpauth://totp/ACME:alice?" + s + "&algorithm=SHA-1";
        // An empty algorithm is not the same as a missing one, which falls back to sha1. An empty
        // issuer, by contrast, counts as missing.
        QTest::newRow("empty algorithm") << "otpauth://totp/ACME:alice?" + s + "&algorithm=";
        QTest::newRow("no secret") << QStringLiteral("otpauth://totp/ACME:alice?issuer=ACME");
        QTest::newRow("other scheme") << "https://totp/ACME:alice?" + s;
        QTest::newRow("migration link") << QStringLiteral("otpauth-migration://offline?data=CgA%3D");
        QTest::newRow("not a URI") << QStringLiteral("hello");
        // Without the two slashes there is no host part, which is where totp is expected.
        QTest::newRow("no authority") << "otpauth:totp/ACME:alice?" + s;
        QTest::newRow("broken escape in label") << "otpauth://totp/AC%zzME:alice?" + s;
        // The escape itself is well formed, but the byte 0xFF cannot occur in UTF-8.
        QTest::newRow("label not UTF-8") << "otpauth://totp/AC%FFME:alice?" + s;
        // The secret is usable here, yet a cut-off escape in another parameter still refuses the
        // whole link.
        QTest::newRow("broken escape in query") << "otpauth://totp/ACME:alice?" + s + "&issuer=%4";
        QTest::newRow("digits not decimal") << "otpauth://totp/a:b?" + s + "&digits=eight";
        QTest::newRow("period negative") << "otpauth://totp/a:b?" + s + "&period=-5";
        // The number is 2^61. Times 1000 it is a multiple of 2^64, so a 64-bit count of
        // milliseconds would wrap to 0; the range must be checked in seconds, before multiplying.
        QTest::newRow("period wrapping to 0 ms") << "otpauth://totp/a:b?" + s + "&period=2305843009213693952";
        QTest::newRow("secret not Base32")
            << QStringLiteral("otpauth://totp/Typo:me?secret=JBSWY3DPEHPK3PX!");
        QTest::newRow("empty secret") << QStringLiteral("otpauth://totp/Typo:me?secret=");
    }
    void ignoresUnusableLinks() {
        QFETCH(QString, link);
        QCOMPARE(readOtpauthLink(link), std::nullopt);
    }

    void readsMigrationEntries_data() {
        QTest::addColumn<MigrationEntry>("entry");
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parameters");
        QTest::newRow("issuer prefix taken off the name")
            << MigrationEntry{kSecret, "ACME:alice", "ACME", "SHA1", 6, 30} << "ACME"
            << "alice"
            << "SHA1:6:30";
        // Unlike a one-piece link label, which leaves the name empty, an entry without an issuer
        // keeps its name and uses it as the issuer too.
        QTest::newRow("empty issuer becomes the name")
            << MigrationEntry{kSecret, "alice", "", "SHA1", 6, 30} << "alice"
            << "alice"
            << "SHA1:6:30";
        QTest::newRow("name equal to issuer kept")
            << MigrationEntry{kSecret, "ACME", "ACME", "SHA256", 8, 60} << "ACME"
            << "ACME"
            << "SHA256:8:60";
        // Only a prefix equal to the entry's own issuer is removed; any other one is part of the
        // name.
        QTest::newRow("other prefix kept")
            << MigrationEntry{kSecret, "Other:alice", "ACME", "SHA512", 6, 45} << "ACME"
            << "Other:alice"
            << "SHA512:6:45";
    }
    void readsMigrationEntries() {
        QFETCH(MigrationEntry, entry);
        const auto account = readMigrationEntry(entry);
        QVERIFY(account);
        QTEST(account->issuer, "issuer");
        QTEST(account->name, "name");
        QTEST(account->parameters, "parameters");
        QCOMPARE(account->secret, entry.secret);
    }

    // The one secret check every way in uses: what it accepts, in which form it keeps it.
    void normalisesSecrets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secret"); // empty: refused
        QTest::newRow("as it should be") << kSecret << kSecret;
        QTest::newRow("lower case") << "jbakq3syrdoz7pza" << kSecret;
        QTest::newRow("groups of four") << "JBSW Y3DP EHPK 3PXP" << kSecret;
        QTest::newRow("blanks at the ends") << " jbsw\ty3dp "
                                            << "JBSWY3DP";
        // Seven data characters hold 35 bits, four whole bytes, and the padding sign is kept
        // rather than stripped.
        QTest::newRow("padded") << "GEZDGNA="
                                << "GEZDGNA=";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks only") << "   "
                                     << "";
        QTest::newRow("padding only") << "===="
                                      << "";
        // One character carries five bits, too few for a byte, so the decoded secret would be
        // empty.
        QTest::newRow("one character, no byte") << "A"
                                                << "";
        QTest::newRow("digits 0, 1, 8, 9") << "0000"
                                           << "";
        QTest::newRow("punctuation") << "JBSWY3DPEHPK3PX!"
                                     << "";
        QTest::newRow("hyphens") << "JBSW-Y3DP"
                                 << "";
        QTest::newRow("data after padding") << "GE======GE"
                                            << "";
        // QString::toUpper turns ß into SS, and S is a Base32 letter, so a check made only after
        // upper-casing would accept this text.
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("JBSWY3DPß") << "";
    }
    void normalisesSecrets() {
        QFETCH(QString, text);
        QFETCH(QString, secret);
        QCOMPARE(normalizedOtpSecret(text), secret.isEmpty() ? std::nullopt : std::optional<QString>(secret));
    }

    void saysWhyALinkOrEntryIsRefused_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<MigrationEntry>("entry");
        QTest::addColumn<ExternalRefusal>("why");
        // The entries below start from this valid one and change a single field, so the reason
        // reported can come only from that field. Every row pairs such an entry with a link that
        // has the same fault, and both readers must name the same reason.
        const MigrationEntry good{kSecret, "a", "b", "SHA1", 6, 30};
        MigrationEntry badSecret = good;
        badSecret.secret = QStringLiteral("0000");
        MigrationEntry md5 = good;
        md5.algorithm = QStringLiteral("MD5");
        MigrationEntry longPeriod = good;
        longPeriod.period = 86401;
        QTest::newRow("secret not Base32")
            << "otpauth://totp/Typo:me?secret=JBSWY3DPEHPK3PX!" << badSecret << ExternalRefusal::BadSecret;
        // The secret AB is short but valid, ten bits for one byte, so the refusal is not about the
        // secret.
        QTest::newRow("MD5") << "otpauth://totp/a:b?secret=AB&algorithm=MD5" << md5
                             << ExternalRefusal::Unsupported;
        QTest::newRow("period") << "otpauth://totp/a:b?secret=AB&period=86401" << longPeriod
                                << ExternalRefusal::OutOfRange;
    }
    void saysWhyALinkOrEntryIsRefused() {
        QFETCH(QString, link);
        QFETCH(MigrationEntry, entry);
        QFETCH(ExternalRefusal, why);
        ExternalRefusal fromLink{};
        ExternalRefusal fromEntry{};
        QCOMPARE(readOtpauthLink(link, &fromLink), std::nullopt);
        QCOMPARE(readMigrationEntry(entry, &fromEntry), std::nullopt);
        QCOMPARE(fromLink, why);
        QCOMPARE(fromEntry, why);
        // Text that is not a link at all has no counterpart among entries, so it is checked apart
        // from the table.
        ExternalRefusal unreadable{};
        QCOMPARE(readOtpauthLink(QStringLiteral("hello"), &unreadable), std::nullopt);
        QCOMPARE(unreadable, ExternalRefusal::Unreadable);
    }

    // OtpAuthMigration::decode passes MD5 entries on, so this reader is the place that turns them
    // away.
    void skipsMd5Entries() { QCOMPARE(readMigrationEntry({kSecret, "a", "b", "MD5", 6, 30}), std::nullopt); }
    void skipsPeriodsOutOfRange() {
        // The casts give the braced list one element type, which the loop needs. The accepted
        // range ends at 86400 seconds, one day, and that limit itself is still valid.
        for (qint64 period : {qint64(0), qint64(-60), qint64(86401), qint64(2305843009213693952)})
            QCOMPARE(readMigrationEntry({kSecret, "a", "b", "SHA1", 6, period}), std::nullopt);
        QVERIFY(readMigrationEntry({kSecret, "a", "b", "SHA1", 6, 86400}));
    }
};

// Runs the tests without a GUI application. The class is defined in a .cpp file, so the moc output
// has to be included after it.
QTEST_GUILESS_MAIN(TestExternalAccount)
#include "tst_external_account.moc"
