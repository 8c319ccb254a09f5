/*
 * Turns the answer to a sign-in request into its JSON body through textMembersToJson; the
 * signature is copied as given, so it must be computed beforehand.
 */
#include "data/models/callback_request.h"

#include "data/models/register_request.h"

namespace qv {

Json callbackRequestToJson(const CallbackRequest &r) {
    return textMembersToJson({{"RequestId", r.requestId},
                              {"AccountId", r.accountId},
                              {"DeviceId", r.deviceId},
                              {"Action", r.action},
                              {"Sign", r.sign},
                              {"appVersion", r.appVersion},
                              {"lang", r.lang}});
}

} // namespace qv
