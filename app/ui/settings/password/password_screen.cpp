#include "ui/settings/password/password_screen.h"

#include "navigation/navigator.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/password/pin_attempts.h"
#include "ui/settings/password/pin_text.h"
#include "ui/widgets/password_dots_widget.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

namespace qv {

namespace {

std::function<void(int)> &exitHandler() {
    static std::function<void(int)> handler = [](int status) { QCoreApplication::exit(status); };
    return handler;
}

} // namespace

Route *PasswordScreen::newRoute(bool canGoBack) {
    return new Route(QString::fromLatin1(viewName), Route::Page, new PasswordScreen(canGoBack));
}

PasswordScreen *PasswordScreen::newLock(QObject *parent) {
    auto *screen = new PasswordScreen(false, parent);
    screen->m_lock = true;
    return screen;
}

PasswordScreen::PasswordScreen(bool canGoBack, QObject *parent)
    : QObject(parent)
    , m_canGoBack(canGoBack)
    , m_bloc(new AccountBloc(this))
    , m_keyboard(new PasswordKeyboard({}, this))
    , m_dots(new PasswordDotsWidget(this))
    , m_enteredPin(pin::newBuffer()) {
    m_keyboard->setOnClick([this](BtnTypes type, const QString &value) { keyboardClicked(type, value); });
    m_keyboard->setCancelLabel(canGoBack ? QStringLiteral("access_page.back")
                                         : QStringLiteral("access_page.exit"));
    m_lockTimer.setSingleShot(true);
    // A coarse timer may end the lock up to 5 % early.
    m_lockTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_lockTimer, &QTimer::timeout, this, &PasswordScreen::applyLock);
    // Fine enough that the shown second changes on time; it runs only while locked.
    m_countdown.setInterval(200);
    connect(&m_countdown, &QTimer::timeout, this, [this] {
        m_keyboard->setWaitSeconds(int((PinAttempts::instance().remaining().count() + 999) / 1000));
    });
    // A wrong PIN on another PIN screen (the lock over a confirmation, say) locks this one too.
    connect(&PinAttempts::instance(), &PinAttempts::changed, this, &PasswordScreen::applyLock);
    refresh();
    load();
}

PasswordScreen::~PasswordScreen() {
    pin::wipe(m_enteredPin);
    if (m_stored)
        pin::wipe(*m_stored);
}

void PasswordScreen::expectPin(const QString &pin) {
    QString own = pin::newBuffer();
    own.append(pin);
    if (m_stored)
        pin::wipe(*m_stored);
    m_stored = std::move(own);
    refresh();
}

void PasswordScreen::setLockDuration(std::chrono::milliseconds duration) {
    PinAttempts::setFirstDelay(duration);
}

std::chrono::milliseconds PasswordScreen::lockDuration() {
    return PinAttempts::firstDelay();
}

int PasswordScreen::wrongAttempts() const {
    return PinAttempts::instance().failures();
}

void PasswordScreen::setExitHandler(std::function<void(int)> handler) {
    exitHandler() = handler ? std::move(handler) : [](int status) { QCoreApplication::exit(status); };
}

QCoro::Task<void> PasswordScreen::load() {
    QPointer<PasswordScreen> self = this;
    try {
        std::optional<QString> stored = co_await m_bloc->getUserPassword();
        if (!self)
            co_return;
        if (stored) {
            // A buffer of our own, so that wiping it reaches the copy this screen holds.
            QString own = pin::newBuffer();
            own.append(*stored);
            if (m_stored)
                pin::wipe(*m_stored);
            m_stored = std::move(own);
        }
        // No PIN stored: the screen is never opened so; it keeps showing the progress indicator.
        // The keypad opens only once the count of earlier wrong PINs is known.
        co_await PinAttempts::instance().load();
        if (!self)
            co_return;
        applyLock();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_failed = true;
        m_errorText = QString::fromUtf8(e.what());
    }
    refresh();
}

void PasswordScreen::keyboardClicked(BtnTypes type, const QString &value) {
    switch (type) {
    case BtnTypes::NUMBER:
        numberBtnClicked(value);
        break;
    case BtnTypes::CANCEL:
        navBackOrExit();
        break;
    case BtnTypes::BACKSPACE:
        backspaceBtnClicked();
        break;
    case BtnTypes::NEXT:
        break;
    }
}

void PasswordScreen::numberBtnClicked(const QString &digit) {
    if (!m_stored || !m_keypadEnabled || m_checking ||
        m_enteredPin.size() + digit.size() > pin::bufferCapacity)
        return;
    m_enteredPin.append(digit);
    m_wrongShown = false;
    refresh();
    check();
}

void PasswordScreen::backspaceBtnClicked() {
    if (!m_keypadEnabled || m_checking || m_enteredPin.isEmpty())
        return;
    m_enteredPin[m_enteredPin.size() - 1] = QChar(0);
    m_enteredPin.chop(1);
    refresh();
}

void PasswordScreen::check() {
    if (!m_stored || m_enteredPin.size() != m_stored->size())
        return;
    if (pin::constantTimeEquals(m_enteredPin, *m_stored)) {
        PinAttempts::instance().noteCorrect();
        // The last dot is drawn filled before the screen moves on.
        QTimer::singleShot(0, this, [this] { goToAccountList(); });
    } else {
        incorrectPassword();
    }
}

QCoro::Task<void> PasswordScreen::incorrectPassword() {
    QPointer<PasswordScreen> self = this;
    m_checking = true;
    // Counted (and the count stored) before the entry clears: a guess must not go uncounted
    // because the app was ended the moment it showed wrong.
    co_await PinAttempts::instance().noteWrong();
    if (!self)
        co_return;
    m_checking = false;
    m_wrongShown = true;
    clearEntry();
    refresh();
}

void PasswordScreen::applyLock() {
    const std::chrono::milliseconds left = PinAttempts::instance().remaining();
    m_keypadEnabled = left.count() == 0;
    if (m_keypadEnabled) {
        m_lockTimer.stop();
        m_countdown.stop();
        m_keyboard->setWaitSeconds(0);
    } else {
        m_lockTimer.start(left);
        m_keyboard->setWaitSeconds(int((left.count() + 999) / 1000));
        m_countdown.start();
    }
    refresh();
}

void PasswordScreen::goToAccountList() {
    clearEntry();
    refresh();
    if (m_lock) {
        Q_EMIT unlocked();
        return;
    }
    const int index = stackIndex();
    if (index < 0)
        return;
    Navigator *navigator = Navigator::instance();
    if (index > 0) {
        navigator->remove(route(), true);
        return;
    }
    navigator->replaceAll(AccountListScreen::newRoute());
}

void PasswordScreen::navBackOrExit() {
    // Leaving the lock without the PIN must not reveal what lies beneath it.
    if (m_lock) {
        exitHandler()(0);
        return;
    }
    const int index = stackIndex();
    if (index > 0)
        Navigator::instance()->remove(route());
    else if (index == 0)
        exitHandler()(0);
}

void PasswordScreen::clearEntry() {
    pin::wipe(m_enteredPin);
}

void PasswordScreen::refresh() {
    m_dots->set(pinLength(), int(m_enteredPin.size()));
    m_keyboard->setShowBackspace(!m_enteredPin.isEmpty());
    m_keyboard->setEnabled(m_keypadEnabled);
    Q_EMIT stateChanged();
}

Route *PasswordScreen::route() const {
    return qobject_cast<Route *>(parent());
}

int PasswordScreen::stackIndex() const {
    Route *own = route();
    Navigator *navigator = Navigator::instance();
    if (!own || !navigator)
        return -1;
    const auto &routes = navigator->routes();
    const auto it = std::find(routes.begin(), routes.end(), own);
    return it == routes.end() ? -1 : int(it - routes.begin());
}

} // namespace qv
