// libquorvant-codecs.so: the migration payload and QR code encoders as a library of their own,
// loaded at their first use, so that starting the app does not load protobuf and libqrencode.
#include "late/builtin_codecs.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const qv::CodecTable *quorvant_codecs_v1() {
    return &qv::builtInCodecs();
}
