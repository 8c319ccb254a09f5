#include "core_dumps.h"
#include "generated_plugin_registrant.h"

#include "build_config.h"
#include "platform/embedder/application.h"

int main(int argc, char **argv) {
    // Builds for tests keep core files: a crash there is worth its dump, and nothing in them is real.
    if constexpr (!qv::build::testOverrides)
        qv::disableCoreDumps();
    qv::platform::Application::Initialize(argc, argv);
    RegisterPlugins();
    qv::platform::Application::Launch();
    return 0;
}
