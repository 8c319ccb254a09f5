#pragma once

#include "ui/settings/password/password_screen.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace qv {

// Asks for the PIN again after the app has been away (in the background, or its window
// unfocused on a desktop) or without user input for the chosen time. Nothing happens while no PIN
// is set. The lock covers whatever is shown, overlays included, and leaves the screen stack alone:
// after the PIN the user is where they were, and a sign-in request that arrived meanwhile is
// waiting under the cover with its own expiry.
//
// Times idle and away are measured on the steady clock (qv::steady_clock): setting the wall
// clock back or forward neither delays nor hastens the lock. Tests move that clock instead of
// waiting.
class AutoLock : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    // The PIN entry screen shown while locked (null otherwise).
    Q_PROPERTY(qv::PasswordScreen *screen READ screen NOTIFY lockedChanged)
    Q_PROPERTY(int timeoutSeconds READ timeoutSeconds NOTIFY timeoutChanged)
    // Localisation key of the chosen time.
    Q_PROPERTY(QString timeoutText READ timeoutText NOTIFY timeoutChanged)
public:
    static constexpr int never = -1;
    static constexpr int immediately = 0;
    static constexpr int defaultTimeout = 120;
    // With "immediately" the idle rule still needs some time, or the app would lock while read.
    static constexpr int shortestIdle = 30;

    // The times offered in the settings, in seconds.
    static QList<int> choices();
    // Localisation key naming a choice.
    static QString choiceText(int seconds);

    explicit AutoLock(QObject *parent = nullptr);
    ~AutoLock() override;

    // The app's lock: made on first use, watching the application's state and input from then
    // on. Tests may install their own; null: a new app's lock on next use (the old one goes).
    static AutoLock *instance();
    static void setInstance(AutoLock *lock);

    // Starts watching: the application's state, input events and the idle check; reads the
    // stored choice and whether a PIN is set.
    void start();

    // A PIN was set or removed: the app's lock, when there is one, reads again whether one is
    // set. The idle check runs only while it can lock: a PIN set, a time other than "never",
    // the app in front.
    static void pinChanged();
    // Reads whether a PIN is set and starts or stops the idle check to match.
    QCoro::Task<void> loadPinState();
    bool idleCheckRunning() const { return m_idleTimer.isActive(); }

    bool locked() const { return !m_screen.isNull(); }
    PasswordScreen *screen() const { return m_screen; }
    int timeoutSeconds() const { return m_timeout; }
    QString timeoutText() const { return choiceText(m_timeout); }

    // Stores a new choice (one of choices(); anything else is refused) and applies it.
    QCoro::Task<void> setTimeoutSeconds(int seconds);
    // Reads the stored choice; absent or unreadable gives the default.
    QCoro::Task<void> loadTimeout();

    // What the watchers feed in; public so tests can drive them.
    void noteActivity();
    void applicationStateChanged(Qt::ApplicationState state);
    // Locks when the app has been idle for the chosen time.
    void checkIdle();
    // Locks now if a PIN is stored and nothing else already asks for it. Completes when decided.
    QCoro::Task<void> lock();

    // How often the idle rule is checked (tests shorten it).
    static void setCheckInterval(std::chrono::milliseconds interval);

Q_SIGNALS:
    void lockedChanged();
    void timeoutChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void unlock();
    void updateIdleCheck();
    // A PIN screen already guards the app (the start-up lock, or the confirmation in settings).
    static bool pinAlreadyAsked();

    QPointer<PasswordScreen> m_screen;
    int m_timeout = defaultTimeout;
    qint64 m_lastActivity = 0;
    std::optional<qint64> m_awaySince;
    bool m_locking = false;
    // Counts the choices made, so that a slower read of the stored one cannot undo them.
    int m_choiceRevision = 0;
    bool m_started = false;
    bool m_pinSet = false;
    // Counts the PIN changes heard of, so that a slower read cannot undo a newer one.
    int m_pinRevision = 0;
    QTimer m_idleTimer;
    // Locks while away once the chosen time has passed: what is on the screen must not stay
    // readable (live codes) on a desktop the user walked away from.
    QTimer m_awayTimer;
};

// The action sheet offering the auto-lock times. Its view serves other choices of the settings
// too (SortSheet): they override the choices, the title and what a choice does.
class AutoLockSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)
    Q_PROPERTY(int current READ current CONSTANT)
    // Localisation key of the sheet's title.
    Q_PROPERTY(QString title READ title CONSTANT)
    // Start of the choices' object names (tests find them by it).
    Q_PROPERTY(QString choicePrefix READ choicePrefix CONSTANT)
public:
    static constexpr const char *viewName = "AutoLockSheet";
    using QObject::QObject;

    // Each as {seconds, text}: text is a localisation key.
    virtual QVariantList choices() const;
    virtual int current() const;
    virtual QString title() const { return QStringLiteral("settings.auto_lock.title"); }
    virtual QString choicePrefix() const { return QStringLiteral("autoLockChoice"); }

    // Stores the choice and closes the sheet.
    Q_INVOKABLE virtual void choose(int seconds);
    Q_INVOKABLE void cancel();

    // Opens the sheet over the current screen.
    static void open();
};

} // namespace qv
