#pragma once

#include "platform/embedder/plugin_interface.h"

namespace qv::plugins {

// Native half of the SQL access layer: tells where the application's databases live.
class SqlitePlugin : public platform::PluginInterface {
public:
    QString name() const override;
    QVariant invokeMethod(const QString &method, const QVariantMap &arguments) override;
};

} // namespace qv::plugins
