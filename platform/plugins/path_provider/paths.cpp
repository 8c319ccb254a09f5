#include "platform/plugins/path_provider/paths.h"

#include "build_config.h"

#include <QStandardPaths>

namespace qv::paths {

QString temporaryDirectory() {
    // Organisation and name together make the identifier; the folder keeps them apart.
    const QString appId = QString::fromUtf8(build::appId);
    const int dot = appId.lastIndexOf(QLatin1Char('.'));
    const QString relative = dot < 0 ? appId : appId.left(dot) + QLatin1Char('/') + appId.mid(dot + 1);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') +
           relative;
}

} // namespace qv::paths
