#pragma once

#include "ui/intro/intro_screen.h"

#include <QString>

#include <optional>

namespace qv {

class SingleInstance;

// What the start page says while another process holds the data: the words quorvant-cli uses.
QString dataHeldText(std::optional<qint64> pid);

// The start page's gate for an app started while another process held the data. Until the lock
// is ours the store and the database stay untouched (DataLock::keepOff); once it is, the stored
// look and language are loaded as a normal start loads them, and the start goes on.
IntroScreen::DataGate dataGate(SingleInstance *instance);

} // namespace qv
