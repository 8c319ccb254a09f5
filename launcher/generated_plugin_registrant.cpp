#include "generated_plugin_registrant.h"

#include "camera_plugin_library.h"

#include "platform/embedder/application.h"
#include "platform/plugins/package_info/package_info_plugin.h"
#include "platform/plugins/sqlite_native/sqlite_plugin.h"

#include <memory>

void RegisterPlugins() {
    using qv::platform::Application;
    auto camera = std::make_shared<CameraPluginLibrary>();
    auto packageInfo = std::make_shared<qv::plugins::PackageInfoPlugin>();
    auto sqlite = std::make_shared<qv::plugins::SqlitePlugin>();
    Application::PluginList plugins{camera, packageInfo, sqlite};
    Application::RegisterPlugins(plugins);
    // Our references end here; the embedder keeps its own for as long as it needs them.
}
