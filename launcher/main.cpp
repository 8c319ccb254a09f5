#include "generated_plugin_registrant.h"

#include "platform/embedder/application.h"

int main(int argc, char **argv) {
    qv::platform::Application::Initialize(argc, argv);
    RegisterPlugins();
    qv::platform::Application::Launch();
    return 0;
}
