#pragma once

#include "platform/embedder/plugin_interface.h"

#include <memory>
#include <vector>

namespace qv::platform {

// Our stand-in for the device's UI embedder: it owns the platform application (the Qt
// application object), keeps the native plugin halves, loads the application library and runs
// it. The application library lies in the same folder as the embedder library, both in the
// build tree and installed, and is opened by that absolute path.
class Application {
public:
    using PluginList = std::vector<std::shared_ptr<PluginInterface>>;

    // Sets up the platform application with the process arguments. Must come first.
    static void Initialize(int argc, char **argv);
    // Keeps the plugins (by its own references) so that the application half reaches them.
    // A plugin whose name is already registered replaces the earlier one.
    static void RegisterPlugins(const PluginList &plugins);
    // Loads the application, registers its plugin halves, runs its main and then the event
    // loop; returns when the application ends. Failures are logged here and end the launch.
    static void Launch();

    // The application half's way to its native half.
    static std::shared_ptr<PluginInterface> plugin(const QString &name);
    // Throws PluginException when no native half of that name is registered.
    static QVariant invokeMethod(const QString &plugin, const QString &method,
                                 const QVariantMap &arguments = {});

    // Absolute path of the application library that Launch opens.
    static QString applicationLibraryPath();
    // Absolute path of a private library of the application: beside the embedder library.
    static QString privateLibraryPath(const QString &fileName);
    // Exit code of the last event loop run by Launch.
    static int exitCode();

    // Forgets every registered plugin (tests start each case from nothing).
    static void unregisterPlugins();
};

} // namespace qv::platform

// The application library exports these C entry points.
extern "C" {
// Registers the application halves of the platform plugins; runs before main.
using QvRegisterPluginsEntry = void (*)();
// Starts the application; true when the event loop should run, false to end at once (for
// example when another instance already runs and has been told to show itself).
using QvMainEntry = bool (*)();
}
inline constexpr const char *qvRegisterPluginsSymbol = "quorvant_register_plugins";
inline constexpr const char *qvMainSymbol = "quorvant_main";
inline constexpr const char *qvApplicationLibraryName = "libquorvant-app.so";

// The folder of the application's private libraries, for code that also builds into programs
// without the embedder (the command-line tool) and so looks this entry up in the running process
// instead of linking it. The text lives as long as the process.
extern "C" const char *quorvant_private_library_dir();
inline constexpr const char *qvPrivateLibraryDirSymbol = "quorvant_private_library_dir";
