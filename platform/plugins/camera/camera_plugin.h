#pragma once

#include "platform/embedder/plugin_interface.h"

namespace qv::plugins {

// Native half of the camera plugin: the cameras Qt Multimedia finds on the device.
class CameraPlugin : public platform::PluginInterface {
public:
    QString name() const override;
    QVariant invokeMethod(const QString &method, const QVariantMap &arguments) override;
};

} // namespace qv::plugins
