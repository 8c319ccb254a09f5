// Answers come with whatever Content-Type the server (or a proxy in the way) puts on them. The
// body is turned into text by its charset or refused with FormatException; text that came out
// of UTF-8 is the body itself, nothing dropped or replaced.
//
// Input: the Content-Type value, a NUL, the body.

#include "fuzz_support.h"

#include "data/source/remote/remote_data_source.h"
#include "utils/support/errors.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    const QList<QByteArray> parts = fuzz::fields(fuzz::bytes(data, size), 2);
    try {
        const QString text = decodeAnswerBody(parts[1], parts[0]);
        const QByteArray type = parts[0].toLower();
        if (type.split(';').value(0).trimmed() == "application/json" && !type.contains("charset")) {
            // A byte order mark is the one thing UTF-8 decoding may leave out.
            QByteArray body = parts[1];
            if (body.startsWith("\xEF\xBB\xBF"))
                body.remove(0, 3);
            fuzz::check(text.toUtf8() == body, "a JSON body decodes to itself");
        }
    } catch (const FormatException &) {
    }
    return 0;
}
