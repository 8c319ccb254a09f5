#pragma once

#include <QByteArray>

#include <optional>

namespace qv {

// Strict percent-decoding: a "%" not followed by two hexadecimal digits gives nullopt rather
// than a guess. With plusIsBlank, "+" stands for a blank as in form-encoded queries; otherwise
// it stays "+" (a Base64 character in migration payloads).
std::optional<QByteArray> percentDecode(const QByteArray &text, bool plusIsBlank = false);

} // namespace qv
