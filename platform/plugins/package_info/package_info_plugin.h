#pragma once

#include "platform/embedder/plugin_interface.h"

namespace qv::plugins {

// Native half of the package information plugin: what the device's package database says
// about this application. Here the package is described by the build settings.
class PackageInfoPlugin : public platform::PluginInterface {
public:
    QString name() const override;
    QVariant invokeMethod(const QString &method, const QVariantMap &arguments) override;
};

} // namespace qv::plugins
