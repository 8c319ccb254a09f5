#pragma once

#include <QString>

namespace qv::deviceinfo {

// The two texts enrollment sends about this device.
struct DeviceInfo {
    QString platformVersion; // operating system version, e.g. "4.0.2.303" or "12"
    QString deviceName;      // device model, e.g. "Aquarius NS220" or "ThinkPad X1"
};

// Reads the texts from the running system below `root` ("/" normally; tests pass a folder
// laid out like one): the OS version from etc/os-release (VERSION_ID, else VERSION), the model
// from the device tree or the firmware's product name. Texts that cannot be found fall back to
// what Qt knows of the system, and finally to "unknown".
DeviceInfo readDeviceInfo(const QString &root = QStringLiteral("/"));

// Application half: reads the texts once. Never fails.
void registerWith();
// The texts read at registration (read now when registration has not run).
DeviceInfo info();

} // namespace qv::deviceinfo
