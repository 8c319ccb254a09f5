/*
 * Computes one-time codes and works out the inputs they need. An account's key and parameter text
 * pass through otpInputs; its result goes with the secret and a moment to otpCodeAt, which has
 * timeFormat turn the moment into a counter and getOtp turn the counter into digits. The lower
 * functions report bad input with FormatException, which otpCodeAt turns into nullopt. Nothing is
 * remembered between calls.
 */
#include "utils/support/otp_generator.h"

#include "utils/support/base32.h"
#include "utils/support/errors.h"

#include <QStringList>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace qv {

namespace {

const EVP_MD *digestFor(const QString &algorithm) {
    const QString upper = algorithm.toUpper();
    if (upper == QLatin1String("SHA1"))
        return EVP_sha1();
    if (upper == QLatin1String("SHA256"))
        return EVP_sha256();
    if (upper == QLatin1String("SHA512"))
        return EVP_sha512();
    return nullptr;
}

QByteArray decodeBase64(const QString &text) {
    // Checked before toLatin1, which cannot represent every character, so that a foreign one is
    // refused for what it is and not for what it was converted to.
    for (const QChar c : text) {
        if (c.unicode() >= 128)
            throw FormatException("invalid Base64 secret");
    }
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw FormatException("invalid Base64 secret");
    return *result;
}

} // namespace

QString getOtp(const QString &secret, qint64 counter, const QString &algorithm, bool secretIsBase64,
               qint64 digits) {
    // Looked up first, so an unsupported algorithm gives the empty text even when the digits or
    // the secret would throw.
    const EVP_MD *md = digestFor(algorithm);
    if (!md)
        return QString();
    if (digits < 1 || digits > 18)
        throw FormatException("number of digits outside 1..18");

    const QByteArray key = secretIsBase64 ? decodeBase64(secret) : base32Decode(secret);
    const QByteArray message = intToBytelist(counter);

    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    // A non-null pointer even for an empty key: OpenSSL treats a null key as "no key given".
    static const unsigned char kNoKey = 0;
    const unsigned char *keyData =
        key.isEmpty() ? &kNoKey : reinterpret_cast<const unsigned char *>(key.constData());
    if (!HMAC(md, keyData, key.size(), reinterpret_cast<const unsigned char *>(message.constData()),
              size_t(message.size()), mac, &macLength))
        throw FormatException("HMAC computation failed");

    // The low four bits of the last byte choose where to read, 0 to 15. Four bytes from there end
    // at 18 at most, which fits even SHA1's 20-byte result. Masking the first byte with 0x7F keeps
    // the number to 31 bits and never negative.
    const int offset = mac[macLength - 1] & 0x0F;
    const qint64 truncated = (qint64(mac[offset] & 0x7F) << 24) | (qint64(mac[offset + 1]) << 16) |
                             (qint64(mac[offset + 2]) << 8) | qint64(mac[offset + 3]);
    qint64 power = 1;
    for (qint64 i = 0; i < digits; ++i)
        power *= 10;
    // For 6 digits the power is 1000000: 1284755224 leaves 755224, and a remainder of 42 is shown
    // as 000042.
    return QString::number(truncated % power).rightJustified(int(digits), QLatin1Char('0'));
}

QByteArray intToBytelist(qint64 value) {
    const quint64 v = quint64(value);
    QByteArray out(8, '\0');
    // Lowest byte last: 258 becomes six zero bytes followed by 1 and 2.
    for (int i = 0; i < 8; ++i)
        out[7 - i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

qint64 timeFormat(const QDateTime &moment, qint64 period) {
    if (period <= 0)
        throw FormatException("period must be positive");
    // Truncating towards zero, as dropping the last three decimal places of the milliseconds does.
    const qint64 seconds = moment.toMSecsSinceEpoch() / 1000;
    // With a period of 30, 59999 ms is 59 s and step 1; 60000 ms begins step 2.
    return seconds / period;
}

std::optional<qint64> parseDecimalInteger(const QString &text) {
    // toLongLong alone would accept blanks around the number, so the characters are checked first.
    // An empty text or a lone sign passes this loop and fails in the conversion.
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!(c >= u'0' && c <= u'9') && !(i == 0 && (c == u'-' || c == u'+')))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

bool isOtpDigitsInRange(qint64 digits) {
    return digits >= minOtpDigits && digits <= maxOtpDigits;
}

bool isOtpPeriodInRange(qint64 period) {
    return period >= minOtpPeriod && period <= maxOtpPeriod;
}

bool isExternalAccount(const std::optional<QString> &key) {
    return key && *key == QStringView(kExternalAccountKey);
}

QString externalAccountId(const QString &issuer, const QString &name) {
    return QString::fromLatin1((issuer + QLatin1Char(':') + name).toUtf8().toBase64());
}

std::optional<OtpInputs> otpInputs(const std::optional<QString> &key,
                                   const std::optional<QString> &deviceId) {
    if (!isExternalAccount(key))
        return OtpInputs{QStringLiteral("sha1"), 6, 30, true};
    // Only an absent text gets the defaults; an empty one splits into a single part and is
    // refused. "sha256:8:60" gives 8 digits every 60 s, and parts after the third are ignored.
    const QStringList parts = deviceId ? deviceId->split(QLatin1Char(':')) : QStringList{"sha1", "6", "30"};
    if (parts.size() < 3)
        return std::nullopt;
    const auto digits = parseDecimalInteger(parts.at(1));
    const auto period = parseDecimalInteger(parts.at(2));
    // These ranges lie within what getOtp and timeFormat accept, so neither throws over the digits
    // or period of inputs built here.
    if (!digits || !period || !isOtpDigitsInRange(*digits) || !isOtpPeriodInRange(*period))
        return std::nullopt;
    return OtpInputs{parts.at(0), *digits, *period, false};
}

std::optional<QString> otpCodeAt(const OtpInputs &inputs, const QString &secret, const QDateTime &moment) {
    try {
        const QString code = getOtp(secret, timeFormat(moment, inputs.period), inputs.algorithm,
                                    inputs.secretIsBase64, inputs.digits);
        // The empty text is getOtp's answer for an unsupported algorithm, so callers see the same
        // nullopt as for a secret that does not decode.
        if (code.isEmpty())
            return std::nullopt;
        return code;
    } catch (const FormatException &) {
        return std::nullopt;
    }
}

} // namespace qv
