/*
 * Runs the registrations of the app's plugins one after another and counts the failures. A
 * registration reports failure by throwing; registerPlugins turns that into a warning and a
 * number, so no exception reaches the C entry point that calls it.
 */
#include "shell/plugin_registrant.h"

#include "platform/embedder/application.h"
#include "platform/plugins/camera/camera.h"
#include "platform/plugins/device_info/device_info.h"
#include "platform/plugins/package_info/package_info.h"
#include "platform/plugins/path_provider/paths.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "utils/storage/secure_keyvalue_storage.h"

#include <QDebug>

#include <exception>

namespace qv {

namespace {

// Nothing is handed over here: the registration only checks that a temporary folder is known.
void registerPathProvider() {
    if (paths::temporaryDirectory().isEmpty())
        throw platform::PluginException("the user's cache location is unknown");
}

// Hands the storage secret to the plugin; the storage file is not touched yet.
void registerSecureStorage() {
    SecureKeyValueStorage::instance();
}

void registerSqlite() {
    // The database code is ours; the native half tells the platform's folder for databases.
    const QString nativePath =
        platform::Application::invokeMethod(QStringLiteral("sqlite"), QStringLiteral("getDatabasesPath"))
            .toString();
    // Both halves have to name the same folder, compared as exact text, or the registration fails
    // with both paths in its message.
    if (nativePath != sqlite::databasesPath())
        throw platform::PluginException(QStringLiteral("databases folder %1 is not %2")
                                            .arg(nativePath, sqlite::databasesPath())
                                            .toStdString());
}

} // namespace

const std::vector<PluginRegistration> &appPluginRegistrations() {
    static const std::vector<PluginRegistration> list{
        {"path_provider", registerPathProvider},     {"secure_storage", registerSecureStorage},
        {"package_info", packageinfo::registerWith}, {"camera", camera::registerWith},
        {"device_info", deviceinfo::registerWith},   {"sqlite", registerSqlite},
    };
    return list;
}

// If the first and the last of the six fail, the four between still run and the result is 2; 0
// means that all succeeded.
int registerPlugins(const std::vector<PluginRegistration> &registrations) {
    int failed = 0;
    for (const PluginRegistration &r : registrations) {
        try {
            r.registerWith();
        } catch (const std::exception &e) {
            ++failed;
            qWarning().nospace() << "Plugin registration failed: " << r.name << ": " << e.what();
        } catch (...) {
            ++failed;
            qWarning().nospace() << "Plugin registration failed: " << r.name << ": unknown error";
        }
    }
    return failed;
}

} // namespace qv
