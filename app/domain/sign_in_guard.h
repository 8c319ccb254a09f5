#pragma once

#include <QList>

namespace qv {

// The guard against a flood of sign-in requests: someone who has the user's password sends
// request after request until a tired user taps Allow.
//
// The rule: a request for an account is in a burst when it is at least the third request for
// that account that arrived within two minutes (itself included; the same request seen twice,
// by push and by poll, counts once). A request in a burst is shown with a warning, its
// notification offers Deny and Open but no Allow, approving it takes a deliberate step (the
// PIN, or a press and hold without one), and one Deny denies every open request of the account.
//
// A request right after a denial is not a burst on its own: a user who denied by mistake and
// signs in again gets the ordinary sheet, as before. A second denied attempt is the third
// request, and the rule above catches it.
namespace sign_in_guard {

inline constexpr qint64 burstWindowMs = 2 * 60 * 1000;
inline constexpr int burstCount = 3;

struct Verdict {
    bool inBurst = false;
    // Requests of the account within the burst window, this one included.
    int recentCount = 1;
};

// The verdict on a request arriving at `nowMs` (the app's clock) after earlier requests of the
// same account that arrived at `earlierArrivalsMs`. Times after `nowMs` (a clock set back) count
// as now.
Verdict judge(const QList<qint64> &earlierArrivalsMs, qint64 nowMs);

} // namespace sign_in_guard

} // namespace qv
