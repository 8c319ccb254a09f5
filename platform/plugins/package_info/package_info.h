#pragma once

#include <QString>

namespace qv::packageinfo {

// What the package information plugin reports about this application.
struct PackageInfo {
    QString packageName;  // the application identifier, "ru.quorvant.qv"
    QString organization; // "ru.quorvant"
    QString name;         // "qv"
    QString appName;
    QString version;
};

// Application half: binds to the native half through the embedder and reads the package once.
// Throws platform::PluginException when the native half is missing or answers nonsense.
void registerWith();
// The package read at registration (or now, when registration has not run yet). Throws like
// registerWith.
PackageInfo info();

} // namespace qv::packageinfo
