#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qv::test {

// Drives a task on the event loop until it completes or the deadline passes, and rethrows
// what it threw. QCoro::waitFor hangs on a throwing task; this does not.
namespace detail {
template <typename T> struct RunState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};
template <> struct RunState<void> {
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template <typename T> QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<RunState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace detail

class DeadlineExceeded : public std::runtime_error {
public:
    DeadlineExceeded()
        : std::runtime_error("task did not finish before the deadline") {}
};

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    auto state = std::make_shared<detail::RunState<T>>();
    auto driver = detail::drive<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw DeadlineExceeded();
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Runs the event loop for a while, so queued deliveries and timers get their turn.
void spin(std::chrono::milliseconds duration = std::chrono::milliseconds(0));

} // namespace qv::test
