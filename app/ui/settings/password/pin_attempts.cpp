#include "ui/settings/password/pin_attempts.h"

#include "ui/settings/steady_clock.h"

#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/clock.h"

#include <QDebug>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace qv {

namespace {

std::chrono::milliseconds &firstDelaySetting() {
    static std::chrono::milliseconds delay{5000};
    return delay;
}

// Each step as a multiple of the first (5 s): 30 s, 1 min, 5 min, 15 min, 1 h.
constexpr int kSteps[] = {1, 6, 12, 60, 180, 720};

// The longest stored wait that is believed, with room for a first delay set longer in tests.
std::chrono::milliseconds longestDelay() {
    return firstDelaySetting() * kSteps[std::size(kSteps) - 1];
}

struct Stored {
    int failures = 0;
    qint64 lockEndWall = 0;
    qint64 lockLength = 0;
};

// "failures:lock end (wall clock, ms since 1970):lock length (ms)"; anything else is no record.
std::optional<Stored> parse(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    bool ok[3] = {};
    Stored s{parts[0].toInt(&ok[0]), parts[1].toLongLong(&ok[1]), parts[2].toLongLong(&ok[2])};
    if (!ok[0] || !ok[1] || !ok[2] || s.failures < 0 || s.failures > 1'000'000 || s.lockLength < 0)
        return std::nullopt;
    s.lockLength = std::min<qint64>(s.lockLength, longestDelay().count());
    return s;
}

} // namespace

std::chrono::milliseconds PinAttempts::delayAfter(int failures) {
    if (failures < lockingAttempts)
        return std::chrono::milliseconds(0);
    const int step = std::min<int>(failures - lockingAttempts, int(std::size(kSteps)) - 1);
    return firstDelaySetting() * kSteps[step];
}

PinAttempts::PinAttempts(SecureKeyValueStorage &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage) {}

PinAttempts &PinAttempts::instance() {
    static PinAttempts *attempts = new PinAttempts(SecureKeyValueStorage::instance());
    return *attempts;
}

void PinAttempts::setFirstDelay(std::chrono::milliseconds delay) {
    firstDelaySetting() = delay;
}

std::chrono::milliseconds PinAttempts::firstDelay() {
    return firstDelaySetting();
}

std::chrono::milliseconds PinAttempts::remaining() const {
    return std::chrono::milliseconds(std::max<qint64>(0, m_lockEnd - steady_clock::nowMs()));
}

QCoro::Task<void> PinAttempts::load() {
    if (m_loaded)
        co_return;
    QPointer<PinAttempts> self = this;
    const std::optional<QString> text = co_await m_storage.read(storage_key::pinFailures);
    // Another load, or a wrong PIN counted meanwhile, got there first.
    if (!self || m_loaded)
        co_return;
    m_loaded = true;
    const std::optional<Stored> stored = text ? parse(*text) : std::nullopt;
    if (!stored)
        co_return;
    m_failures = stored->failures;
    const qint64 wallNow = clock::nowMs();
    if (stored->lockEndWall > wallNow && stored->lockLength > 0) {
        const qint64 left = stored->lockEndWall - wallNow;
        m_lockLength = stored->lockLength;
        m_lockEnd = steady_clock::nowMs() + std::min(left, m_lockLength);
        Q_EMIT changed();
        // Put back behind the lock's start, the clock would give the whole wait again at every
        // start; the end moves to where the wait really ends.
        if (left > m_lockLength)
            co_await store();
        co_return;
    }
    Q_EMIT changed();
}

QCoro::Task<void> PinAttempts::noteWrong() {
    QPointer<PinAttempts> self = this;
    co_await load();
    if (!self)
        co_return;
    ++m_failures;
    const std::chrono::milliseconds delay = delayAfter(m_failures);
    // A lock that runs is not extended.
    if (delay.count() > 0 && remaining().count() == 0) {
        m_lockLength = delay.count();
        m_lockEnd = steady_clock::nowMs() + m_lockLength;
    }
    Q_EMIT changed();
    co_await store();
}

QCoro::Task<void> PinAttempts::noteCorrect() {
    QPointer<PinAttempts> self = this;
    co_await load();
    if (!self || (m_failures == 0 && remaining().count() == 0))
        co_return;
    m_failures = 0;
    m_lockEnd = 0;
    m_lockLength = 0;
    Q_EMIT changed();
    co_await store();
}

QCoro::Task<void> PinAttempts::store() {
    std::optional<QString> value;
    if (m_failures > 0)
        value = QStringLiteral("%1:%2:%3")
                    .arg(m_failures)
                    .arg(clock::nowMs() + remaining().count())
                    .arg(remaining().count() > 0 ? m_lockLength : 0);
    try {
        co_await m_storage.write(storage_key::pinFailures, value);
    } catch (const std::exception &e) {
        // The count holds for this run; the next start may begin lower.
        qWarning().noquote() << "The count of wrong PINs was not saved:" << e.what();
    }
}

} // namespace qv
