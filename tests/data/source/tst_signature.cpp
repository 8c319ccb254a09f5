// The request signature: RFC 4231 vectors, the shape of every signature, and keys that are not
// strict standard Base64.

#include "utils/support/errors.h"
#include "utils/support/signature.h"

#include <QProcess>
#include <QTest>

using namespace qv;

namespace {
// Builds the Base64 key text that getHmacSHA256 takes, so the rows can give their keys as hex:
// "ff" becomes "/w==".
QString b64(const QByteArray &hex) {
    return QString::fromLatin1(QByteArray::fromHex(hex).toBase64());
}
// Takes a signature back to lowercase hex, the form in which the RFC vectors and openssl's output
// are compared.
QByteArray hexOf(const QString &base64) {
    return QByteArray::fromBase64(base64.toLatin1()).toHex();
}
} // namespace

class TestSignature : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rfc4231_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("mac");
        // Cases 3 and 4 sign bytes that are no UTF-8 text, and case 5 is truncated; the others:
        QTest::newRow("case 1") << b64(QByteArray(20, '\x0b').toHex()) << "Hi There"
                                << QByteArray(
                                       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
        QTest::newRow("case 2") << b64(QByteArray("Jefe").toHex()) << "what do ya want for nothing?"
                                << QByteArray(
                                       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
        // 131 bytes exceed SHA-256's 64-byte block, so HMAC uses the key's 32-byte digest instead.
        // Shorter keys, as in cases 1 and 2, are padded with zeros and take another path.
        QTest::newRow("case 6, key longer than a block")
            << b64(QByteArray(131, '\xaa').toHex())
            << "Test Using Larger Than Block-Size Key - Hash Key First"
            << QByteArray("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
        QTest::newRow("case 7, key and text longer than a block")
            << b64(QByteArray(131, '\xaa').toHex())
            << "This is a test using a larger than block-size key and a larger than block-size data. The key "
               "needs to be hashed before being used by the HMAC algorithm."
            << QByteArray("9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2");
    }
    void rfc4231() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QByteArray, mac);
        QCOMPARE(hexOf(getHmacSHA256(text, key)), mac);
    }

    // Texts are signed as UTF-8, with any key length: cross-checked with the openssl command line.
    void matchesOpenssl_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("keyHex");
        // Each Cyrillic letter is two bytes in UTF-8, so signing the text in another encoding
        // gives a different MAC.
        QTest::newRow("cyrillic") << QStringLiteral("Approve:запрос-1:acc:dev")
                                  << QByteArray("000102030405060708090a0b0c0d0e0f");
        QTest::newRow("empty text") << QString() << QByteArray("ff");
        // 64 hex digits make 32 key bytes, each 0x77.
        QTest::newRow("32-byte key") << QStringLiteral("acc-1:device-1") << QByteArray(64, '7');
    }
    void matchesOpenssl() {
        QFETCH(QString, text);
        QFETCH(QByteArray, keyHex);
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-mac"),
                       QStringLiteral("HMAC"), QStringLiteral("-macopt"),
                       QStringLiteral("hexkey:") + QString::fromLatin1(keyHex)});
        // Needs an openssl program that can be started from the search path; without one the row
        // fails and is not skipped.
        QVERIFY(openssl.waitForStarted());
        openssl.write(text.toUtf8());
        // openssl reads its input to the end before it prints the digest, so without this it would
        // keep waiting and waitForFinished would time out.
        openssl.closeWriteChannel();
        QVERIFY(openssl.waitForFinished());
        const QByteArray out = openssl.readAllStandardOutput().trimmed();
        // The digest is the last word of the output, after a label and a space. If there is no
        // space, lastIndexOf gives -1 and mid(0) keeps the whole output.
        QCOMPARE(hexOf(getHmacSHA256(text, b64(keyHex))), out.mid(out.lastIndexOf(' ') + 1));
    }

    void alwaysFortyFourCharacters() {
        const QString key = b64("00112233445566778899aabbccddeeff");
        // The MAC is 32 bytes whatever the text's length: ten groups of three bytes give 40
        // characters, and the two bytes left over give three more and a single "=".
        for (int length : {0, 1, 31, 32, 33, 64, 1000}) {
            const QString s = getHmacSHA256(QString(length, 'x'), key);
            QCOMPARE(s.size(), 44);
            QVERIFY(s.endsWith('='));
            QVERIFY(!s.endsWith("=="));
        }
    }

    void invalidKeysFailBeforeSigning_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("missing padding") << "YWJj ZA";
        // A lenient decoder such as QByteArray::fromBase64 would read this as "abcd"; here the
        // absent "==" must be an error.
        QTest::newRow("unpadded") << "YWJjZA";
        QTest::newRow("url-safe alphabet") << "-_-_";
        QTest::newRow("padding inside") << "YQ==YWJj";
        // One Base64 character holds six bits, too few for a byte, so three pads can never be
        // valid.
        QTest::newRow("three pads") << "Y===";
        QTest::newRow("white space") << "YWJj\n";
        QTest::newRow("non-ASCII") << QStringLiteral("YWJЖ");
    }
    void invalidKeysFailBeforeSigning() {
        QFETCH(QString, key);
        // Passes only for FormatException or a type derived from it; a returned signature or
        // another exception fails the row.
        QVERIFY_EXCEPTION_THROWN(getHmacSHA256("text", key), FormatException);
    }
};

QTEST_GUILESS_MAIN(TestSignature)
#include "tst_signature.moc"
