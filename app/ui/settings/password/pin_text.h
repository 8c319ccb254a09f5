#pragma once

#include <QString>

namespace qv::pin {

// The PIN screens keep the digits typed so far in buffers of their own that never grow past
// this, so appending never leaves a copy behind in a freed allocation.
inline constexpr int bufferCapacity = 32;

// An empty buffer with room for bufferCapacity characters.
QString newBuffer();

// Overwrites the characters and empties the text, keeping its allocation.
void wipe(QString &text);

// Equality whose running time does not depend on where the texts differ.
bool constantTimeEquals(const QString &a, const QString &b);

} // namespace qv::pin
