#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

// RFC 4648 Base32 ("A"-"Z", "2"-"7"). Secrets arrive typed by hand or from links, so the decoder
// forgives letter case and missing padding, and nothing else: any other character (a blank, a
// hyphen) or data after the padding is a FormatException. The empty text decodes to no bytes.
QByteArray base32Decode(const QString &text);

// Upper case, padded with "=" to a multiple of 8 characters.
QString base32Encode(const QByteArray &bytes);

} // namespace qv
