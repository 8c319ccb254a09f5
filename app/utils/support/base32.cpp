/*
 * Converts between Base32 text and bytes, and tidies secrets into the form the decoder accepts.
 * Both directions pass bits through a small buffer, five per character and eight per byte. The
 * decoder reports bad text by exception; normalisation runs it as a test and turns that exception,
 * or an empty result, into nullopt.
 */
#include "utils/support/base32.h"

#include "utils/support/errors.h"

namespace qv {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int valueOf(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    // Only ASCII letters are folded: QString::toUpper would turn "ß" into "SS" and let it through.
    if (u >= u'a' && u <= u'z')
        return u - u'a';
    if (u >= u'2' && u <= u'7')
        return u - u'2' + 26;
    return -1;
}
} // namespace

QByteArray base32Decode(const QString &text) {
    QString padded = text;
    while (padded.size() % 8 != 0)
        padded.append(QLatin1Char('='));

    QByteArray out;
    out.reserve(padded.size() * 5 / 8);
    quint32 buffer = 0;
    int bits = 0;
    bool inPadding = false;
    for (const QChar c : padded) {
        if (c == QLatin1Char('=')) {
            inPadding = true;
            continue;
        }
        const int v = valueOf(c);
        if (v < 0)
            throw FormatException("invalid Base32 character");
        if (inPadding)
            throw FormatException("Base32 data after padding");
        // The buffer is never cleared, since old bits just shift out at the top. For "MY", 12 * 32
        // + 24 = 408 holds ten bits; dropping the lowest two gives 102, the byte "f".
        buffer = (buffer << 5) | quint32(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xFF));
        }
    }
    // Bits left over (fewer than 8) belong to no byte and are dropped.
    return out;
}

std::optional<QString> normalizedOtpSecret(const QString &text) {
    QString secret;
    secret.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        const char16_t u = c.unicode();
        // ASCII letters only: QString::toUpper would fold other scripts into Base32 letters.
        secret.append(u >= u'a' && u <= u'z' ? QChar(u - u'a' + u'A') : c);
    }
    try {
        // A lone "A" carries five bits and yields no byte, so it is refused like blank text.
        if (base32Decode(secret).isEmpty())
            return std::nullopt;
    } catch (const FormatException &) {
        return std::nullopt;
    }
    return secret;
}

QString base32Encode(const QByteArray &bytes) {
    QString out;
    // Each started group of five bytes takes eight characters: 6 bytes need (6 + 4) / 5 * 8 = 16.
    out.reserve((bytes.size() + 4) / 5 * 8);
    quint32 buffer = 0;
    int bits = 0;
    for (const char b : bytes) {
        buffer = (buffer << 8) | quint8(b);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.append(QLatin1Char(kAlphabet[(buffer >> bits) & 0x1F]));
        }
    }
    // The leftover bits become the high bits of a last character, filled up with zeros. The byte
    // 102 gives "M" and leaves three bits, which become 24, "Y".
    if (bits > 0)
        out.append(QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 0x1F]));
    while (out.size() % 8 != 0)
        out.append(QLatin1Char('='));
    return out;
}

} // namespace qv
