#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace qv::camera {

// One camera of the device, as the camera plugin describes it.
struct CameraDescription {
    QString name;          // device name, used to open the camera
    QString description;   // human-readable
    QString lensDirection; // "back", "front" or "external"
    int sensorOrientation = 0;

    bool operator==(const CameraDescription &) const = default;
};

// Application half: checks that the native half is there.
// Throws platform::PluginException when it is not.
void registerWith();

// The cameras of the device; empty when there is none. Throws platform::PluginException when
// the native half is missing.
QCoro::Task<QList<CameraDescription>> availableCameras();

} // namespace qv::camera
