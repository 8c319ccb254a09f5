/*
 * Defines the one shared table that pairs each push service kind with its wire text.
 */
#include "data/models/service_type.h"

namespace qv {

const EnumValues<ServiceTypeEnum> serviceEnumValues({
    {QStringLiteral("fcm"), ServiceTypeEnum::googlePushService},
    {QStringLiteral("hpk"), ServiceTypeEnum::huaweiPushService},
    {QStringLiteral("pushed"), ServiceTypeEnum::pushedPushService},
});

} // namespace qv
