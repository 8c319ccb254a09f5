#pragma once

namespace qv {

// Makes the C++ types the views name known to QML (module Quorvant 1.0): the navigator's route
// kinds, the screens' models and enumerations, and the items drawn in C++. Every registration
// of the app is here; the theme singleton comes with its engine (Theme::expose). Safe to call
// again.
void registerQmlTypes();

} // namespace qv
