#pragma once

#include <functional>
#include <vector>

namespace qv {

// One application half of a platform plugin and how it is registered.
struct PluginRegistration {
    const char *name;
    std::function<void()> registerWith;
};

// The application halves in the order the platform registers them: standard directories,
// secure storage, package information, camera, device information, SQL access layer.
const std::vector<PluginRegistration> &appPluginRegistrations();

// Runs every registration by itself: one that throws is logged with its plugin's name and the
// error, and the next still runs. Returns how many failed.
int registerPlugins(const std::vector<PluginRegistration> &registrations = appPluginRegistrations());

} // namespace qv
