#pragma once

#include "platform/embedder/deferred_plugin.h"

// The native half of the camera plugin, from its own library (camera_module.cpp), loaded at the
// first camera call.
class CameraPluginLibrary : public qv::platform::DeferredPlugin {
public:
    static constexpr const char *fileName = "libquorvant-camera.so";
    static constexpr const char *factorySymbol = "quorvant_camera_plugin";

    CameraPluginLibrary()
        : DeferredPlugin(QStringLiteral("camera"), QString::fromLatin1(fileName), factorySymbol) {}
};
