#pragma once

#include <QDateTime>

#include <functional>

namespace qv::clock {

// The one source of "now" for codes, expiry and the new-account rule, so that tests can set
// the time instead of waiting for it.
QDateTime now();
qint64 nowMs();

// Replaces the clock until reset with an empty function.
void setOverride(std::function<QDateTime()> source);

} // namespace qv::clock
