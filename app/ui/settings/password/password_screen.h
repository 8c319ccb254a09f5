#pragma once

#include "ui/widgets/password_board.h"
#include "ui/widgets/password_dots_widget.h"
#include "utils/support/stream.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace qv {

class AccountBloc;
class Route;

// The PIN entry screen: the lock at start-up (nothing beneath it; a correct PIN replaces it
// with the accounts list, cancel ends the app) and the confirmation the settings screen asks for
// (a screen beneath; a correct PIN closes it with true, cancel without a result).
//
// The stored PIN and the digits typed so far stay in this object; views see only their lengths.
// Both are overwritten when the screen goes away.
class PasswordScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canGoBack READ canGoBack CONSTANT)
    // The stored PIN is being read (the view shows a progress indicator).
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // Reading it failed: errorText is shown instead of the screen.
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(qv::PasswordKeyboard *keyboard READ keyboard CONSTANT)
    Q_PROPERTY(qv::PasswordDotsWidget *dots READ dots CONSTANT)
    Q_PROPERTY(int wrongAttempts READ wrongAttempts NOTIFY stateChanged)
    // The last PIN entered was wrong; until the next digit the screen says so.
    Q_PROPERTY(bool wrongShown READ wrongShown NOTIFY stateChanged)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "PasswordScreen";
    // From the third wrong PIN in a row on (PinAttempts counts them across screens and restarts),
    // each wrong PIN locks digits and backspace, the first time for this long, then longer.
    static constexpr std::chrono::milliseconds defaultLockDuration{5000};

    // Starts reading the stored PIN through a controller of its own.
    explicit PasswordScreen(bool canGoBack, QObject *parent = nullptr);
    ~PasswordScreen() override;
    // A page of a new PIN screen. `canGoBack`: opened over another page to confirm the PIN (it
    // closes with true); else the start-up lock, which replaces itself by the accounts list.
    static Route *newRoute(bool canGoBack);
    // The lock shown after a time away: not on the screen stack; a correct PIN emits unlocked(),
    // cancel ends the app as at start-up.
    static PasswordScreen *newLock(QObject *parent);

    // Checks entries against `pin` instead of the stored PIN (the screenshot tool's pictures,
    // with a made-up PIN; a stored PIN read later still replaces it).
    void expectPin(const QString &pin);

    // How long the keypad's first lock lasts (tests shorten it; the later ones keep their
    // proportions).
    static void setLockDuration(std::chrono::milliseconds duration);
    static std::chrono::milliseconds lockDuration();
    // What cancel does at the bottom of the stack: ends the application with the given status
    // (QCoreApplication::exit). Tests record it instead.
    static void setExitHandler(std::function<void(int status)> handler);

    bool canGoBack() const { return m_canGoBack; }
    bool loading() const { return !m_stored && !m_failed; }
    bool failed() const { return m_failed; }
    QString errorText() const { return m_errorText; }
    // Wrong PINs in a row, on any PIN screen, since the last correct one.
    int wrongAttempts() const;
    bool wrongShown() const { return m_wrongShown; }
    bool keypadEnabled() const { return m_keypadEnabled; }
    // Digits of the stored PIN; 0 until it is known.
    int pinLength() const { return m_stored ? int(m_stored->size()) : 0; }

    AccountBloc *bloc() const { return m_bloc; }
    PasswordKeyboard *keyboard() const { return m_keyboard; }
    PasswordDotsWidget *dots() const { return m_dots; }

    // The keypad's onClick.
    void keyboardClicked(BtnTypes type, const QString &value);

Q_SIGNALS:
    void stateChanged();
    // The correct PIN was entered on a lock made by newLock().
    void unlocked();

private:
    QCoro::Task<void> load();
    void numberBtnClicked(const QString &digit);
    void backspaceBtnClicked();
    void navBackOrExit();
    // Compares once the entry has the stored PIN's length.
    void check();
    QCoro::Task<void> incorrectPassword();
    // Follows the count's lock: the keypad off while it runs, its countdown on the keypad.
    void applyLock();
    void goToAccountList();
    void clearEntry();
    void refresh();
    // This screen's layer and its place on the stack (-1: not shown).
    Route *route() const;
    int stackIndex() const;

    bool m_canGoBack;
    bool m_lock = false;
    AccountBloc *m_bloc;
    PasswordKeyboard *m_keyboard;
    PasswordDotsWidget *m_dots;
    std::optional<QString> m_stored;
    QString m_enteredPin;
    bool m_keypadEnabled = true;
    // The count is being stored before the entry is cleared: no digit meanwhile.
    bool m_checking = false;
    bool m_wrongShown = false;
    bool m_failed = false;
    QString m_errorText;
    QTimer m_lockTimer;
    // Ticks the countdown each second while locked.
    QTimer m_countdown;
};

} // namespace qv
