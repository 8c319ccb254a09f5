/*
 * Builds JSON objects whose members are all texts, for the register body and for the other request
 * records that share the helper.
 */
#include "data/models/register_request.h"

namespace qv {

// The members are only read during the call, so a braced list of temporaries is fine. A name given
// twice would keep its last value.
Json textMembersToJson(std::initializer_list<std::pair<const char *, std::optional<QString>>> members) {
    Json out = Json::object();
    for (const auto &[name, value] : members)
        out[name] = value ? Json(toStd(*value)) : Json(nullptr);
    return out;
}

Json registerRequestToJson(const RegisterRequest &r) {
    return textMembersToJson({{"requestId", r.requestId},
                              {"platform", r.platform},
                              {"platformVersion", r.platformVersion},
                              {"appVersion", r.appVersion},
                              {"deviceName", r.deviceName},
                              {"deviceId", r.deviceId},
                              {"clientToken", r.clientToken},
                              {"service", r.service},
                              {"lang", r.lang}});
}

} // namespace qv
