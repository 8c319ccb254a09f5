#pragma once

#include <QtGlobal>

#include <functional>

namespace qv::steady_clock {

// Milliseconds on a clock that moves only forward, at the pace of real time, whatever is done to
// the wall clock: for the waits of the locks (time idle, time away, the keypad's lock), which a
// clock set back or forward must not stretch or cut short.
qint64 nowMs();

// Replaces the clock until reset with an empty function (tests move their own).
void setOverride(std::function<qint64()> source);

} // namespace qv::steady_clock
