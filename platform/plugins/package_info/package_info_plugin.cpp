/*
 * Answers the single method getAll with a map built from build settings; its keys must match those
 * the application half reads.
 */
#include "platform/plugins/package_info/package_info_plugin.h"

#include "build_config.h"

namespace qv::plugins {

QString PackageInfoPlugin::name() const {
    return QStringLiteral("package_info");
}

QVariant PackageInfoPlugin::invokeMethod(const QString &method, const QVariantMap &) {
    if (method != QLatin1String("getAll"))
        throw platform::PluginException("package_info: unknown method " + method.toStdString());
    // The identifier is organisation "." name; the name is the part after the last dot.
    const QString id = QString::fromUtf8(build::appId);
    // For "org.example.app" the dot is at 11, giving "org.example" and "app". Without a dot, or
    // with only a leading one, the organisation is empty and the name is the whole identifier.
    const int dot = id.lastIndexOf(QLatin1Char('.'));
    return QVariantMap{
        {QStringLiteral("packageName"), id},
        {QStringLiteral("organization"), dot > 0 ? id.left(dot) : QString()},
        {QStringLiteral("name"), dot > 0 ? id.mid(dot + 1) : id},
        {QStringLiteral("appName"), QStringLiteral("Quorvant")},
        {QStringLiteral("version"), QString::fromUtf8(build::appVersion)},
    };
}

} // namespace qv::plugins
