#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace qv {

class SecureKeyValueStorage;

// The wrong PINs entered in a row, kept in the store, so that neither a restart nor a new PIN
// screen starts the count afresh, and the wait each one costs. From the third on, each wrong PIN
// locks the keypad, for longer every time: 5 s, 30 s, 1 min, 5 min, 15 min, then 1 h for each.
//
// The lock runs on the steady clock (qv::steady_clock); what survives a restart is its end on
// the wall clock and its length. Read back, the lock ends then, but never later than its full
// length from now: a wall clock put back cannot make it last for ever, and put forward it ends
// the lock no sooner than the clock itself could be trusted to.
class PinAttempts : public QObject {
    Q_OBJECT
public:
    // The first wrong PIN that locks.
    static constexpr int lockingAttempts = 3;
    // The wait after the n-th wrong PIN in a row (none before lockingAttempts).
    static std::chrono::milliseconds delayAfter(int failures);

    explicit PinAttempts(SecureKeyValueStorage &storage, QObject *parent = nullptr);

    // The app's count, over the app's store.
    static PinAttempts &instance();

    // The first wait (the steps after it keep their proportions; tests shorten it).
    static void setFirstDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds firstDelay();

    // Reads the stored count once; later calls only wait for that read.
    QCoro::Task<void> load();
    bool loaded() const { return m_loaded; }

    int failures() const { return m_failures; }
    // What is left of the lock (zero when none).
    std::chrono::milliseconds remaining() const;

    // A wrong PIN: counted, its wait started and both stored. Completes when stored (a failed
    // save is logged; the count still holds for this run).
    QCoro::Task<void> noteWrong();
    // The correct PIN: the count starts again.
    QCoro::Task<void> noteCorrect();

Q_SIGNALS:
    // The count or the lock changed (by this screen or another).
    void changed();

private:
    QCoro::Task<void> store();

    SecureKeyValueStorage &m_storage;
    bool m_loaded = false;
    bool m_loading = false;
    int m_failures = 0;
    // On the steady clock.
    qint64 m_lockEnd = 0;
    qint64 m_lockLength = 0;
};

} // namespace qv
