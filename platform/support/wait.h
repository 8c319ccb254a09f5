#pragma once

#include "platform/support/settle.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Waiting in a coroutine, the one way the app and the platform do it. A coroutine suspended on a
// signal that never comes (its sender deleted meanwhile, a peer that never answers) is never
// resumed, and its frame, with everything it and its callers hold, is never freed. So every wait
// here ends: on the awaited signal, when the sender or `owner` goes, or at the time limit,
// whichever comes first. The wake-up is a timer in the waiting frame itself, and the coroutine
// resumes from the event loop, never inside the destructor of the object that went: the caller
// checks its own guards (a QPointer to itself) after the wait, as after any suspension.
//
// When the event loop quits, every wait ends as if its owner went (Gone), and so does every wait
// started from then on: `settle()` then turns the loop a last few times so the coroutines still
// suspended run to their ends, freeing what they hold, while the app's objects still live.
namespace qv::wait {

enum class Woken { Signalled, Gone, TimedOut };

template <typename Sender, typename Signal>
QCoro::Task<Woken> forSignal(const QObject *owner, const Sender *sender, Signal signal,
                             std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    QTimer wake;
    wake.setSingleShot(true);
    std::optional<Woken> reason;
    const auto end = [&reason, &wake](Woken why) {
        if (reason)
            return;
        reason = why;
        wake.start(0);
    };
    // Every connection has the frame's timer as context, so none outlives the wait.
    QObject::connect(sender, signal, &wake, [end] { end(Woken::Signalled); });
    QObject::connect(sender, &QObject::destroyed, &wake, [end] { end(Woken::Gone); });
    if (owner && owner != sender)
        QObject::connect(owner, &QObject::destroyed, &wake, [end] { end(Woken::Gone); });
    detail::endOnQuit(wake, [end] { end(Woken::Gone); });
    if (limit && !reason)
        wake.start(*limit);
    co_await qCoro(&wake, &QTimer::timeout);
    co_return reason.value_or(Woken::TimedOut);
}

// A pause of `limit` that ends early when `owner` goes.
inline QCoro::Task<Woken> pause(const QObject *owner, std::chrono::milliseconds limit) {
    QTimer wake;
    wake.setSingleShot(true);
    bool gone = false;
    const auto end = [&gone, &wake] {
        gone = true;
        wake.start(0);
    };
    if (owner)
        QObject::connect(owner, &QObject::destroyed, &wake, end);
    detail::endOnQuit(wake, end);
    if (!gone)
        wake.start(limit);
    co_await qCoro(&wake, &QTimer::timeout);
    co_return gone ? Woken::Gone : Woken::TimedOut;
}

} // namespace qv::wait
