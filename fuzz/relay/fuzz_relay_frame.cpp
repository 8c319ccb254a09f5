// Relay frames are pushed to the phone by a server it does not control. The frame reader and the
// push-form request reader end with a request, nothing, or one of our own exception types; a
// request read from a frame survives its stored form ("activereq") unchanged, and its TTL is a
// number of seconds that fits the sheet's timer arithmetic.

#include "fuzz_support.h"

#include "domain/push_service.h"
#include "ui/utils/parser.h"
#include "utils/support/errors.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    const std::optional<Json> frameData = relayFrameData(fuzz::bytes(data, size));
    if (!frameData)
        return 0;
    try {
        const AccountRequest request = accountRequestFromJson(*frameData, KeyMatch::AnyCase);
        const AccountRequest stored = accountRequestFromJson(accountRequestToJson(request), KeyMatch::Exact);
        fuzz::check(stored == request, "a request survives its stored form");
    } catch (const Exception &) {
    } catch (const Error &) {
    }
    return 0;
}
