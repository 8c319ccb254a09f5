// Server answers and push frames are outside input: whatever the bytes, the readers end with a
// result or with one of our own exception types, never with a crash or a foreign exception.

#include "data/models/account_request.h"
#include "data/models/register_code_status_model.h"
#include "ui/utils/parser.h"
#include "utils/support/errors.h"
#include "utils/support/json_functions.h"

#include <cstddef>
#include <cstdint>

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    // A push frame: case-insensitive decoding, then the push-form reader on its "Data".
    try {
        const Json frame = jsonDecodeUnc(text);
        if (const Json *d = uncGet(frame, "Data"))
            accountRequestFromJson(*d, KeyMatch::AnyCase);
        registerCodeStatusModelFromJson(frame);
    } catch (const Exception &) {
    } catch (const Error &) {
    }
    // A /requests answer: exact-case decoding and the list-form reader.
    try {
        parseListRequests(text);
    } catch (const Exception &) {
    } catch (const Error &) {
    }
    return 0;
}
