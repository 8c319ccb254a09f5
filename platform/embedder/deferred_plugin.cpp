#include "platform/embedder/deferred_plugin.h"

#include "platform/embedder/application.h"

#include <QFile>

#include <dlfcn.h>

namespace qv::platform {

DeferredPlugin::DeferredPlugin(QString name, QString libraryFileName, const char *factorySymbol)
    : m_name(std::move(name))
    , m_libraryFileName(std::move(libraryFileName))
    , m_factorySymbol(factorySymbol) {}

DeferredPlugin::~DeferredPlugin() = default;

QString DeferredPlugin::name() const {
    return m_name;
}

QString DeferredPlugin::libraryPath() const {
    return Application::privateLibraryPath(m_libraryFileName);
}

PluginInterface &DeferredPlugin::loaded() {
    if (m_plugin)
        return *m_plugin;
    const QString path = libraryPath();
    // Never a bare name: the loader's search path must not decide which code runs.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        throw PluginException(m_name.toStdString() + ": cannot load " + path.toStdString() + ": " +
                              (why ? why : "unknown error"));
    }
    // The library is never closed: the native half's code must outlive every call into it.
    auto factory = reinterpret_cast<Factory>(dlsym(handle, m_factorySymbol));
    if (!factory)
        throw PluginException(m_name.toStdString() + ": " + path.toStdString() + " has no entry " +
                              m_factorySymbol);
    m_plugin.reset(factory());
    if (!m_plugin)
        throw PluginException(m_name.toStdString() + ": " + path.toStdString() + " made no native half");
    return *m_plugin;
}

QVariant DeferredPlugin::invokeMethod(const QString &method, const QVariantMap &arguments) {
    return loaded().invokeMethod(method, arguments);
}

} // namespace qv::platform
