/*
 * Undoes percent-encoding byte by byte and gives up on the whole text at the first malformed
 * escape; the character encoding of the result is left to the caller.
 */
#include "utils/otpauth_migration/percent_codec.h"

namespace qv {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds 'A' to 'F' (0x41 to 0x46) onto 'a' to 'f'.
    c = char(c | 0x20);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

std::optional<QByteArray> percentDecode(const QByteArray &text, bool plusIsBlank) {
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusIsBlank) {
            out.append(' ');
        } else if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // "%2B" gives 2 * 16 + 11 = 43, a "+" that stays one even with plusIsBlank.
            out.append(char(high * 16 + low));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace qv
