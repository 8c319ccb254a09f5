/*
 * Application side of the camera list: it asks the native half registered as "camera" and turns
 * its untyped answer into CameraDescription values.
 */
#include "platform/plugins/camera/camera.h"

#include "platform/embedder/application.h"

namespace qv::camera {

namespace {
const QString channel = QStringLiteral("camera");
}

void registerWith() {
    if (!platform::Application::plugin(channel))
        throw platform::PluginException("camera: no native half registered");
}

QCoro::Task<QList<CameraDescription>> availableCameras() {
    // Nothing in this coroutine suspends, so the native call finishes before the task is returned;
    // a PluginException is kept in the task and thrown at co_await.
    const QVariant answer = platform::Application::invokeMethod(channel, QStringLiteral("availableCameras"));
    QList<CameraDescription> cameras;
    for (const QVariant &v : answer.toList()) {
        const QVariantMap m = v.toMap();
        CameraDescription c;
        c.name = m.value(QStringLiteral("name")).toString();
        c.description = m.value(QStringLiteral("description")).toString();
        c.lensDirection = m.value(QStringLiteral("lensDirection")).toString();
        c.sensorOrientation = m.value(QStringLiteral("sensorOrientation")).toInt();
        // initialize() opens a camera by its name, so an entry without one is dropped.
        if (!c.name.isEmpty())
            cameras.append(c);
    }
    co_return cameras;
}

} // namespace qv::camera
