#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

// Subscription to a Stream. Cancels itself when destroyed, so a screen that goes away
// never hears from a stream again.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<bool> active)
        : m_active(std::move(active)) {}
    Subscription(Subscription &&) noexcept = default;
    Subscription &operator=(Subscription &&other) noexcept {
        if (this != &other) {
            cancel();
            m_active = std::move(other.m_active);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (m_active) {
            *m_active = false;
            m_active.reset();
        }
    }
    bool isActive() const { return m_active && *m_active; }

private:
    std::shared_ptr<bool> m_active;
};

// A broadcast stream of controller values. A published value reaches the listeners that are
// subscribed at the moment of publishing, later on the event loop (never inside the publishing
// call), in subscription order. Nobody listening: the value is lost. A closed stream publishes
// nothing.
template <typename T> class Stream {
public:
    using Listener = std::function<void(const T &)>;

    Stream()
        : m_state(std::make_shared<State>()) {}
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    [[nodiscard]] Subscription listen(Listener listener) {
        auto entry = std::make_shared<Entry>();
        entry->active = std::make_shared<bool>(true);
        entry->listener = std::move(listener);
        // Drop entries whose subscriptions were cancelled, so the list does not grow forever.
        std::erase_if(m_state->entries, [](const auto &e) { return !*e->active; });
        m_state->entries.push_back(entry);
        return Subscription(entry->active);
    }

    void add(T value) {
        if (m_state->closed)
            return;
        std::vector<std::shared_ptr<Entry>> snapshot;
        for (const auto &e : m_state->entries)
            if (*e->active)
                snapshot.push_back(e);
        if (snapshot.empty())
            return;
        std::weak_ptr<State> weak = m_state;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, snapshot = std::move(snapshot), value = std::move(value)]() {
                // A stream destroyed in the meantime has nobody left to tell.
                if (weak.expired())
                    return;
                for (const auto &e : snapshot)
                    if (*e->active)
                        e->listener(value);
            },
            Qt::QueuedConnection);
    }

    void close() { m_state->closed = true; }
    bool isClosed() const { return m_state->closed; }

private:
    struct Entry {
        std::shared_ptr<bool> active;
        Listener listener;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
        bool closed = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace qv
