#include "utils/support/signature.h"

#include "utils/support/errors.h"

#include <QByteArray>

#include <openssl/evp.h>

namespace qv {

namespace {

// Standard alphabet, "=" completion required, nothing else: a key that would decode differently
// under a lenient reader must not be used to sign.
QByteArray strictBase64(const QString &text) {
    const QByteArray in = text.toLatin1();
    if (in.size() % 4 != 0 || text.size() != in.size())
        throw FormatException("invalid Base64 length or character in signing key");
    int pad = 0;
    for (int i = 0; i < in.size(); ++i) {
        const char c = in[i];
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '+' || c == '/';
        if (c == '=') {
            ++pad;
        } else if (!alpha || pad > 0) {
            throw FormatException("invalid Base64 character in signing key");
        }
    }
    if (pad > 2)
        throw FormatException("invalid Base64 padding in signing key");
    const auto result = QByteArray::fromBase64Encoding(in, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw FormatException("invalid Base64 in signing key");
    return *result;
}

} // namespace

QString getHmacSHA256(const QString &text, const QString &base64Key) {
    const QByteArray key = strictBase64(base64Key);
    const QByteArray message = text.toUtf8();
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t macLength = 0;
    // An empty key is legal for HMAC, but OpenSSL wants a non-null pointer for it.
    static const unsigned char emptyKey[1] = {0};
    const unsigned char *keyBytes =
        key.isEmpty() ? emptyKey : reinterpret_cast<const unsigned char *>(key.constData());
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, keyBytes, size_t(key.size()),
                   reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), mac,
                   sizeof mac, &macLength))
        throw FormatException("HMAC-SHA256 failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(mac), int(macLength)).toBase64())
        .trimmed();
}

} // namespace qv
