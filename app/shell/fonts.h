#pragma once

#include <QStringList>

namespace qv {

// Loads the app's fonts (Roboto in the weights the theme uses) and makes "SFPro" a name for
// them, so texts look the same on every machine. Looks in the fonts folder of the install
// tree first, then in the system's Roboto folder. Returns the files loaded.
QStringList loadFonts();

} // namespace qv
