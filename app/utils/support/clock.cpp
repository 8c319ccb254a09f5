/*
 * Answers now() and nowMs() from one replaceable function, or from the system clock while that
 * function is empty.
 */
#include "utils/support/clock.h"

namespace qv::clock {
namespace {
std::function<QDateTime()> &source() {
    static std::function<QDateTime()> s;
    return s;
}
} // namespace

QDateTime now() {
    const auto &s = source();
    return s ? s() : QDateTime::currentDateTime();
}

qint64 nowMs() {
    return now().toMSecsSinceEpoch();
}

void setOverride(std::function<QDateTime()> s) {
    source() = std::move(s);
}

} // namespace qv::clock
