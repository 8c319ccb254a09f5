#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv {

// RFC 4648 Base32 ("A"-"Z", "2"-"7"). Secrets arrive typed by hand or from links, so the decoder
// forgives letter case and missing padding, and nothing else: any other character (a blank, a
// hyphen) or data after the padding is a FormatException. The empty text decodes to no bytes.
QByteArray base32Decode(const QString &text);

// The one check for a one-time-code secret, wherever an account enters: a link, a scanned or
// pictured QR code, a migration entry, the command line, a typed form. Blanks are dropped and
// letters upper-cased, as a secret copied from a printed or grouped code has them; what remains
// must be Base32 that decodes to at least one byte. Returns the secret to store, or nullopt for
// an empty text or one that is not Base32 (codes could never be made from it).
std::optional<QString> normalizedOtpSecret(const QString &text);

// Upper case, padded with "=" to a multiple of 8 characters.
QString base32Encode(const QByteArray &bytes);

} // namespace qv
