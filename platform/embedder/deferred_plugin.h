#pragma once

#include "platform/embedder/plugin_interface.h"

#include <QString>

#include <memory>

namespace qv::platform {

// A native half that lives in a library of its own, beside the embedder library, and is loaded
// at its first call. A start that never uses the plugin does not pay for loading that library
// and everything it links (the camera's Qt Multimedia with its sound and codec libraries).
// The library exports a C function that creates the native half; the library stays loaded for
// the rest of the process.
class DeferredPlugin : public PluginInterface {
public:
    using Factory = PluginInterface *(*)();

    DeferredPlugin(QString name, QString libraryFileName, const char *factorySymbol);
    ~DeferredPlugin() override;

    QString name() const override;
    // Loads the library on the first call, then forwards every call. Throws PluginException,
    // naming the plugin and the library, when it cannot be loaded; the next call tries again.
    QVariant invokeMethod(const QString &method, const QVariantMap &arguments) override;

    bool isLoaded() const { return m_plugin != nullptr; }
    QString libraryPath() const;

private:
    PluginInterface &loaded();

    QString m_name;
    QString m_libraryFileName;
    const char *m_factorySymbol;
    std::unique_ptr<PluginInterface> m_plugin;
};

} // namespace qv::platform
