/*
 * Puts off opening a plugin's library until a call needs it. invokeMethod goes through loaded(),
 * which opens the library, looks up the factory function in it and keeps the object the factory
 * makes for later calls. Asking for the name or the path opens nothing.
 */
#include "platform/embedder/deferred_plugin.h"

#include "platform/embedder/application.h"
#include "platform/support/late_load.h"

#include <QFile>

namespace qv::platform {

// Only the pointer to factorySymbol is kept, so that text must outlive this object, as a string
// literal does.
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
    // Never a bare name: the loader's search path must not decide which code runs.
    const std::string path = QFile::encodeName(libraryPath()).toStdString();
    const std::string context = m_name.toStdString() + ": ";
    void *handle = openLibraryForGood<PluginException>(path, context);
    auto factory =
        reinterpret_cast<Factory>(libraryEntry<PluginException>(handle, m_factorySymbol, path, context));
    // m_plugin owns the factory's object from here on. A throw on the way leaves it null, so the
    // next call goes through the whole load again.
    m_plugin.reset(factory());
    if (!m_plugin)
        throw PluginException(context + path + " made no native half");
    return *m_plugin;
}

QVariant DeferredPlugin::invokeMethod(const QString &method, const QVariantMap &arguments) {
    return loaded().invokeMethod(method, arguments);
}

} // namespace qv::platform
