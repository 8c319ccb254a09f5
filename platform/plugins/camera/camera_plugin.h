#pragma once

#include "platform/embedder/plugin_interface.h"
#include "platform/plugins/camera/camera_session.h"

namespace qv::plugins {

// Native half of the camera plugin: the cameras Qt Multimedia finds on the device, and the
// cameras opened by the application half.
class CameraPlugin : public platform::PluginInterface {
public:
    QString name() const override;
    QVariant invokeMethod(const QString &method, const QVariantMap &arguments) override;

private:
    // The opened cameras: viewfinder, QR search, and the image-file source.
    CameraSessions m_sessions;
};

} // namespace qv::plugins
