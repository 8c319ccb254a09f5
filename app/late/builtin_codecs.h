#pragma once

#include "late/codecs.h"

namespace qv {

// The codecs themselves, on protobuf-lite and libqrencode: what the codecs library hands out,
// and what a program links when it has no private libraries beside it.
const CodecTable &builtInCodecs();

} // namespace qv
