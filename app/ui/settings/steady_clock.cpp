#include "ui/settings/steady_clock.h"

#include <QElapsedTimer>

namespace qv::steady_clock {

namespace {
std::function<qint64()> &source() {
    static std::function<qint64()> value;
    return value;
}
} // namespace

qint64 nowMs() {
    if (source())
        return source()();
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

void setOverride(std::function<qint64()> override) {
    source() = std::move(override);
}

} // namespace qv::steady_clock
