/*
 * Asks the package_info plugin for the application's identity through the embedder and keeps the
 * answer for the process, so info() normally costs only a copy.
 */
#include "platform/plugins/package_info/package_info.h"

#include "platform/embedder/application.h"

#include <optional>

namespace qv::packageinfo {

namespace {
std::optional<PackageInfo> &cached() {
    static std::optional<PackageInfo> value;
    return value;
}

PackageInfo fetch() {
    const QVariant answer =
        platform::Application::invokeMethod(QStringLiteral("package_info"), QStringLiteral("getAll"));
    const QVariantMap m = answer.toMap();
    PackageInfo p;
    p.packageName = m.value(QStringLiteral("packageName")).toString();
    p.organization = m.value(QStringLiteral("organization")).toString();
    p.name = m.value(QStringLiteral("name")).toString();
    p.appName = m.value(QStringLiteral("appName")).toString();
    p.version = m.value(QStringLiteral("version")).toString();
    // An answer that is no map, or lacks these keys, reads as empty texts and is caught here.
    if (p.name.isEmpty() || p.packageName.isEmpty())
        throw platform::PluginException("package_info: the native half gave no package name");
    return p;
}
} // namespace

void registerWith() {
    // If fetch() throws, the cache keeps its previous state, and info() will ask again if it is
    // still empty.
    cached() = fetch();
}

PackageInfo info() {
    if (!cached())
        cached() = fetch();
    return *cached();
}

} // namespace qv::packageinfo
