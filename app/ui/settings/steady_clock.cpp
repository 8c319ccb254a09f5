#include "ui/settings/steady_clock.h"

#include <QElapsedTimer>

namespace qv::steady_clock {

namespace {
// The real clock starts with the first reading; a test's replacement stands in for it.
struct Clock {
    QElapsedTimer started;
    std::function<qint64()> replacement;
    Clock() { started.start(); }
};
Clock &theClock() {
    static Clock clock;
    return clock;
}
} // namespace

qint64 nowMs() {
    const Clock &clock = theClock();
    if (clock.replacement)
        return clock.replacement();
    return clock.started.elapsed();
}

void setOverride(std::function<qint64()> source) {
    theClock().replacement = std::move(source);
}

} // namespace qv::steady_clock
