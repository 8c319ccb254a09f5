#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "platform/support/errors.h"

namespace qv::platform {

// A plugin call that could not be served: no such plugin, no such method, bad arguments, or
// a failure inside the native half. The text names the plugin and what went wrong.
class PluginException : public Exception {
public:
    using Exception::Exception;
};

// The native half of a platform plugin. The launcher creates it and hands it to the embedder,
// which keeps it and routes the application half's calls to it by name. Calls arrive on the
// UI thread, one at a time.
class PluginInterface {
public:
    PluginInterface() = default;
    PluginInterface(const PluginInterface &) = delete;
    PluginInterface &operator=(const PluginInterface &) = delete;
    virtual ~PluginInterface();

    // The channel name the application half asks for ("camera", "package_info", "sqlite").
    virtual QString name() const = 0;
    // Serves one call. Throws PluginException for an unknown method or a failure.
    virtual QVariant invokeMethod(const QString &method, const QVariantMap &arguments) = 0;
};

} // namespace qv::platform
