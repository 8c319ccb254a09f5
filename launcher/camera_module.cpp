// libquorvant-camera.so: the camera plugin's native half as a library of its own, loaded by the
// embedder at the first camera call, so that starting the app does not load Qt Multimedia.
#include "platform/plugins/camera/camera_plugin.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT qv::platform::PluginInterface *quorvant_camera_plugin() {
    return new qv::plugins::CameraPlugin;
}
