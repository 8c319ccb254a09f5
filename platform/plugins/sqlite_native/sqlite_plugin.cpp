/*
 * Answers the method getDatabasesPath with the folder that sqlite::databasesPath builds; any other
 * method name throws PluginException, and the arguments are ignored.
 */
#include "platform/plugins/sqlite_native/sqlite_plugin.h"

#include "platform/plugins/sqlite/sqlite_database.h"

namespace qv::plugins {

QString SqlitePlugin::name() const {
    return QStringLiteral("sqlite");
}

QVariant SqlitePlugin::invokeMethod(const QString &method, const QVariantMap &) {
    if (method == QLatin1String("getDatabasesPath"))
        return sqlite::databasesPath();
    throw platform::PluginException("sqlite: unknown method " + method.toStdString());
}

} // namespace qv::plugins
