#include "domain/sign_in_guard.h"

#include <algorithm>

namespace qv::sign_in_guard {

Verdict judge(const QList<qint64> &earlierArrivalsMs, qint64 nowMs) {
    Verdict verdict;
    for (const qint64 arrived : earlierArrivalsMs) {
        // A time after now (the clock was set back) is as recent as can be, not a reason to
        // look away.
        if (std::max<qint64>(0, nowMs - arrived) < burstWindowMs)
            ++verdict.recentCount;
    }
    verdict.inBurst = verdict.recentCount >= burstCount;
    return verdict;
}

} // namespace qv::sign_in_guard
