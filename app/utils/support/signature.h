#pragma once

#include <QString>

namespace qv {

// The request signature: standard Base64 (44 characters) of HMAC-SHA256 over the UTF-8 bytes of
// `text`, keyed with the bytes of the standard-Base64 `base64Key`. A key that is not valid
// Base64 throws FormatException, before anything is sent.
QString getHmacSHA256(const QString &text, const QString &base64Key);

} // namespace qv
