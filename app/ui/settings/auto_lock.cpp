/*
 * Covers the app with a PIN screen after a spell without input or away from the front. Input moves
 * a timestamp, state changes set or clear the away time, and two timers lead to checkIdle(), which
 * compares elapsed steady time with the chosen timeout and calls lock(). The coroutines wait on
 * storage, so they hold a QPointer to the lock and test it before touching members again. start()
 * must run before input or state changes are watched; instance() does that for the app's own lock.
 * The sheet at the end passes the user's choice to setTimeoutSeconds().
 */
#include "ui/settings/auto_lock.h"

#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/password/pin_text.h"
#include "ui/settings/steady_clock.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/lock_state.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>

namespace qv {

namespace {

std::chrono::milliseconds &checkInterval() {
    // Coarse on purpose: a lock a few seconds late costs nothing, a wake-up every second
    // costs battery.
    static std::chrono::milliseconds interval{5000};
    return interval;
}

// A QPointer, so it turns null when the application object deletes its child lock, and instance()
// then makes a new one.
QPointer<AutoLock> &installed() {
    static QPointer<AutoLock> lock;
    return lock;
}

bool isChoice(int seconds) {
    return AutoLock::choices().contains(seconds);
}

} // namespace

QList<int> AutoLock::choices() {
    return {immediately, 30, defaultTimeout, 300, never};
}

QString AutoLock::choiceText(int seconds) {
    switch (seconds) {
    case immediately:
        return QStringLiteral("settings.auto_lock.immediately");
    case 30:
        return QStringLiteral("settings.auto_lock.seconds_30");
    case defaultTimeout:
        return QStringLiteral("settings.auto_lock.minutes_2");
    case 300:
        return QStringLiteral("settings.auto_lock.minutes_5");
    // Covers never and also any number that is not a choice.
    default:
        return QStringLiteral("settings.auto_lock.never");
    }
}

AutoLock::AutoLock(QObject *parent)
    : QObject(parent) {
    connect(&m_idleTimer, &QTimer::timeout, this, &AutoLock::checkIdle);
    m_awayTimer.setSingleShot(true);
    // A coarse timer may be 5 % off, which is 6 seconds for a timeout of 120.
    m_awayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_awayTimer, &QTimer::timeout, this, &AutoLock::checkIdle);
    m_lastActivity = steady_clock::nowMs();
}

AutoLock::~AutoLock() {
    // The lock state lives outside this object and would stay set after it. m_screen still counts
    // here, because child objects are deleted later, in the QObject destructor.
    if (locked())
        lock_state::setLocked(false);
}

AutoLock *AutoLock::instance() {
    QPointer<AutoLock> &lock = installed();
    if (!lock) {
        lock = new AutoLock(QCoreApplication::instance());
        lock->start();
    }
    return lock;
}

void AutoLock::setInstance(AutoLock *lock) {
    QPointer<AutoLock> &current = installed();
    // The app's own goes with its watchers; one a test made is the test's.
    if (current && current != lock && current->parent() == QCoreApplication::instance())
        delete current;
    current = lock;
}

// start() copies the interval into its timer, so a lock already started keeps the old one.
void AutoLock::setCheckInterval(std::chrono::milliseconds interval) {
    checkInterval() = interval;
}

void AutoLock::start() {
    if (m_started)
        return;
    m_started = true;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &AutoLock::applicationStateChanged);
        // A filter on the application object sees the events of the objects in its thread, so no
        // screen has to report input itself.
        app->installEventFilter(this);
    }
    // The check starts once the stored PIN and choice say it can lock.
    m_idleTimer.setInterval(checkInterval());
    noteActivity();
    // The two reads may finish in either order; until this one does, the default of 120 seconds
    // holds.
    loadTimeout();
    loadPinState();
}

void AutoLock::pinChanged() {
    if (AutoLock *lock = installed())
        lock->loadPinState();
}

QCoro::Task<void> AutoLock::loadPinState() {
    QPointer<AutoLock> self = this;
    // With two reads under way, the first holds revision 1 while the member says 2, so its answer
    // is dropped even if it arrives last.
    const int revision = ++m_pinRevision;
    std::optional<QString> pin = co_await SecureKeyValueStorage::instance().read(storage_key::userPassword);
    const bool pinSet = pin.has_value();
    if (pin)
        pin::wipe(*pin);
    // The pointer is tested first, since m_pinRevision is itself a member of the object that may
    // be gone.
    if (!self || revision != m_pinRevision)
        co_return;
    m_pinSet = pinSet;
    updateIdleCheck();
}

void AutoLock::updateIdleCheck() {
    // Waking every few seconds costs battery; nothing is checked while nothing could lock.
    const bool needed = m_started && m_pinSet && m_timeout != never && !m_awaySince;
    if (!needed)
        m_idleTimer.stop();
    else if (!m_idleTimer.isActive())
        m_idleTimer.start();
}

bool AutoLock::eventFilter(QObject *watched, QEvent *event) {
    // Pointer movement is not in the list and does not put off the lock.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        noteActivity();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AutoLock::noteActivity() {
    m_lastActivity = steady_clock::nowMs();
}

void AutoLock::applicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) {
        // Leaving can come in several steps, say inactive and then suspended; the first one's time
        // is kept, so the later step does not restart the count.
        if (m_awaySince)
            return;
        m_awaySince = steady_clock::nowMs();
        // Away, input cannot come; the time away decides, on its own timer.
        updateIdleCheck();
        if (m_timeout == immediately)
            lock();
        else if (m_timeout != never)
            m_awayTimer.start(std::chrono::seconds(m_timeout));
        return;
    }
    m_awayTimer.stop();
    if (!m_awaySince) {
        updateIdleCheck();
        return;
    }
    // The away timer may not have run while the process was suspended, so the time is compared
    // again here. With a timeout of 120, an absence of 120000 ms locks; with 0, any absence does.
    // The difference must be taken before the reset, and the reset must precede updateIdleCheck(),
    // which reads m_awaySince.
    const qint64 away = steady_clock::nowMs() - *m_awaySince;
    m_awaySince.reset();
    updateIdleCheck();
    noteActivity();
    if (m_timeout != never && away >= qint64(m_timeout) * 1000)
        lock();
}

void AutoLock::checkIdle() {
    if (locked() || m_locking || m_timeout == never)
        return;
    if (m_awaySince) {
        // If the timer fires early, it is set again for the rest: 29990 ms into a timeout of 30
        // seconds leaves 10 ms.
        const qint64 left = qint64(m_timeout) * 1000 - (steady_clock::nowMs() - *m_awaySince);
        if (left <= 0)
            lock();
        else
            m_awayTimer.start(std::chrono::milliseconds(left));
        return;
    }
    // A timeout of 0 becomes 30 seconds here. With a check every 5 seconds, the lock then comes
    // some 30 to 35 seconds after the last input.
    const qint64 idle = qint64(std::max(m_timeout, int(shortestIdle))) * 1000;
    if (steady_clock::nowMs() - m_lastActivity >= idle)
        lock();
}

bool AutoLock::pinAlreadyAsked() {
    Navigator *navigator = Navigator::instance();
    if (!navigator || navigator->routes().empty())
        return false;
    // Before the start has routed, and on the start-up lock, nothing of the accounts is shown.
    return navigator->routes().front()->guardsAccounts();
}

QCoro::Task<void> AutoLock::lock() {
    if (locked() || m_locking || pinAlreadyAsked())
        co_return;
    // Set before the read, so that a second call arriving during the wait returns instead of
    // making another screen.
    m_locking = true;
    QPointer<AutoLock> self = this;
    std::optional<QString> pin = co_await SecureKeyValueStorage::instance().read(storage_key::userPassword);
    if (!self)
        co_return;
    m_locking = false;
    const bool pinSet = pin.has_value();
    if (pin)
        pin::wipe(*pin);
    // Asked again because the PIN may have been removed, or a guarding screen may have become the
    // bottom route, during the read.
    if (!pinSet || locked() || pinAlreadyAsked())
        co_return;
    // Setting m_screen is what makes locked() true, so it comes before the signal whose listeners
    // read both properties.
    m_screen = PasswordScreen::newLock(this);
    connect(m_screen, &PasswordScreen::unlocked, this, &AutoLock::unlock);
    lock_state::setLocked(true);
    Q_EMIT lockedChanged();
}

void AutoLock::unlock() {
    PasswordScreen *screen = m_screen;
    if (!screen)
        return;
    // Cleared before the signal, so that listeners see the app unlocked; a repeated unlocked
    // signal finds null above and does nothing.
    m_screen = nullptr;
    lock_state::setLocked(false);
    noteActivity();
    Q_EMIT lockedChanged();
    // Its view goes with the signal; the screen itself after the signal that brought us here.
    screen->deleteLater();
}

QCoro::Task<void> AutoLock::loadTimeout() {
    QPointer<AutoLock> self = this;
    // Copied, not raised: a read gives way to a choice but never outdates one.
    const int revision = m_choiceRevision;
    const std::optional<QString> stored =
        co_await SecureKeyValueStorage::instance().read(storage_key::autoLockTimeout);
    // A choice made during the read is newer than what was read.
    if (!self || revision != m_choiceRevision)
        co_return;
    bool ok = false;
    const int seconds = stored ? stored->toInt(&ok) : defaultTimeout;
    // Nothing stored gives 120 and "300" gives 300; "45" is a number but no choice, and "abc" is
    // no number, so both give 120.
    const int chosen = (stored && !(ok && isChoice(seconds))) ? defaultTimeout : seconds;
    if (chosen != m_timeout) {
        m_timeout = chosen;
        updateIdleCheck();
        Q_EMIT timeoutChanged();
    }
}

QCoro::Task<void> AutoLock::setTimeoutSeconds(int seconds) {
    if (!isChoice(seconds))
        co_return;
    // Raised before the write, so that a loadTimeout() still reading cannot put the older value
    // back.
    ++m_choiceRevision;
    QPointer<AutoLock> self = this;
    try {
        co_await SecureKeyValueStorage::instance().write(storage_key::autoLockTimeout,
                                                         QString::number(seconds));
    } catch (const std::exception &e) {
        // The choice is kept only once it is stored: the settings entry shows what will hold.
        qWarning().noquote() << "The auto-lock time was not saved:" << e.what();
        co_return;
    }
    if (!self || seconds == m_timeout)
        co_return;
    m_timeout = seconds;
    // The new time counts from now; idle time gathered under a longer one must not lock at once.
    noteActivity();
    updateIdleCheck();
    Q_EMIT timeoutChanged();
}

QVariantList AutoLockSheet::choices() const {
    QVariantList list;
    // The class name is needed: a bare choices() would call this method itself.
    for (int seconds : AutoLock::choices())
        list.append(QVariantMap{{QStringLiteral("seconds"), seconds},
                                {QStringLiteral("text"), AutoLock::choiceText(seconds)}});
    return list;
}

int AutoLockSheet::current() const {
    return AutoLock::instance()->timeoutSeconds();
}

void AutoLockSheet::choose(int seconds) {
    // Not awaited: the coroutine belongs to the AutoLock, so the sheet may close before the write
    // ends.
    AutoLock::instance()->setTimeoutSeconds(seconds);
    closeScreenLayer(this);
}

void AutoLockSheet::cancel() {
    closeScreenLayer(this);
}

void AutoLockSheet::open() {
    if (Navigator *navigator = Navigator::instance())
        navigator->open(new Route(QString::fromLatin1(viewName), Route::ActionSheet, new AutoLockSheet));
}

} // namespace qv
