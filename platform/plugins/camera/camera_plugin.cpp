/*
 * Answers the camera calls on the native side. Methods that belong to opened cameras go to
 * m_sessions; the list of cameras is built here from Qt Multimedia, with the image-file source as
 * a fallback.
 */
#include "platform/plugins/camera/camera_plugin.h"

#include <QCameraInfo>

namespace qv::plugins {

QString CameraPlugin::name() const {
    return QStringLiteral("camera");
}

QVariant CameraPlugin::invokeMethod(const QString &method, const QVariantMap &arguments) {
    if (CameraSessions::handles(method))
        return m_sessions.invoke(method, arguments);
    if (method != QLatin1String("availableCameras"))
        throw platform::PluginException("camera: unknown method " + method.toStdString());
    QVariantList cameras;
    for (const QCameraInfo &info : QCameraInfo::availableCameras()) {
        // Stays "external" when Qt reports neither face, as for a camera of unspecified position.
        QString lens = QStringLiteral("external");
        if (info.position() == QCamera::BackFace)
            lens = QStringLiteral("back");
        else if (info.position() == QCamera::FrontFace)
            lens = QStringLiteral("front");
        // The application half reads these same keys. One spelled differently would arrive there
        // as an empty string or 0, and an entry with an empty name is left out of its list.
        cameras.append(QVariantMap{{QStringLiteral("name"), info.deviceName()},
                                   {QStringLiteral("description"), info.description()},
                                   {QStringLiteral("lensDirection"), lens},
                                   {QStringLiteral("sensorOrientation"), info.orientation()}});
    }
    // A machine without a camera still scans: from a picture file.
    if (cameras.isEmpty() && CameraSessions::imageSourceEnabled())
        cameras.append(CameraSessions::imageSourceDescription());
    return cameras;
}

} // namespace qv::plugins
