#include "ui/intro/intro_screen.h"

#include "data/database/database.h"
#include "navigation/navigator.h"
#include "ui/accounts/accounts_list_screen.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/password/password_screen.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/app_config.h"
#include "utils/support/tr.h"

#include <QCoreApplication>
#include <QDebug>

namespace qv {

namespace {

IntroScreen::Targets &targets() {
    static IntroScreen::Targets chosen;
    return chosen;
}

IntroScreen::DataGate &dataGate() {
    static IntroScreen::DataGate gate;
    return gate;
}

std::function<void()> &quitHandler() {
    static std::function<void()> handler;
    return handler;
}

Route *nextRoute(bool pinStored) {
    const IntroScreen::Targets &t = targets();
    if (pinStored)
        return (t.pinLock ? t.pinLock() : PasswordScreen::newRoute(false))
            ->guarding(Route::Guard::StartUpPin);
    return t.accountList ? t.accountList() : AccountListScreen::newRoute();
}

} // namespace

void IntroScreen::setTargets(Targets chosen) {
    targets() = std::move(chosen);
}

void IntroScreen::setDataGate(DataGate gate) {
    dataGate() = std::move(gate);
}

void IntroScreen::setQuitHandler(std::function<void()> handler) {
    quitHandler() = std::move(handler);
}

IntroScreen::IntroScreen(AccountBloc *bloc, QObject *parent)
    : QObject(parent)
    , m_bloc(bloc) {
    if (m_bloc)
        m_bloc->setParent(this);
}

IntroScreen::~IntroScreen() = default;

void IntroScreen::build() {
    if (m_started || !m_bloc)
        return;
    m_started = true;
    // Listen before the read can deliver, so its value is seen.
    QPointer<IntroScreen> self = this;
    m_passwordSubscription = m_bloc->getPassword().listen([self](const std::optional<QString> &pin) {
        if (self)
            self->route(pin);
    });
    m_bloc->getUserPassword();
}

void IntroScreen::retry() {
    if (!m_failed || !m_canRetry || m_retrying || !m_bloc)
        return;
    m_retrying = true;
    route(std::nullopt);
}

void IntroScreen::showStopped(const QString &text, bool canRetry) {
    m_failed = true;
    m_canRetry = canRetry;
    m_failureText = text;
    Q_EMIT failedChanged();
}

void IntroScreen::quit() {
    if (quitHandler())
        quitHandler()();
    else
        QCoreApplication::exit(0);
}

QCoro::Task<void> IntroScreen::route(std::optional<QString> pin) {
    QPointer<IntroScreen> self = this;
    const QString problem = co_await checkData();
    if (!self)
        co_return;
    m_retrying = false;
    if (!problem.isEmpty()) {
        // Going on could open the accounts without the PIN (it cannot be read) or show an empty
        // list the user might fill over the real one: the start stops and says why. Nothing is
        // written, so the files stay as they are for a repair or a backup.
        qWarning().noquote() << "Start stopped:" << problem;
        const bool repeated = m_failed && m_failureText == problem;
        m_failed = true;
        m_failureText = problem;
        Q_EMIT failedChanged();
        if (!repeated)
            Q_EMIT routed(QString());
        co_return;
    }
    if (m_dataWasHeld) {
        // What was read while another process held the data is nothing (the store refused it):
        // the PIN is read now that the data is ours, or the start would skip the PIN lock.
        try {
            pin = co_await SecureKeyValueStorage::instance().readChecked(storage_key::userPassword);
        } catch (const std::exception &e) {
            qWarning().noquote() << "Start stopped:" << e.what();
            if (self) {
                m_failureText =
                    qv::tr("intro.storage_damaged") + QLatin1Char('\n') + QString::fromUtf8(e.what());
                m_canRetry = false;
                Q_EMIT failedChanged();
            }
            co_return;
        }
        if (!self)
            co_return;
        m_dataWasHeld = false;
    }
    if (m_failed) {
        m_failed = false;
        m_canRetry = false;
        Q_EMIT failedChanged();
    }

    Navigator *navigator = Navigator::instance();
    if (!navigator) {
        Q_EMIT routed(QString());
        co_return;
    }
    const QString target = QString::fromLatin1(pin ? PasswordScreen::viewName : AccountListScreen::viewName);
    navigator->replaceAll(nextRoute(pin.has_value()));
    // Removed with the rest of the stack, this screen is deleted only on the next turn of the
    // event loop: still there to tell.
    Q_EMIT routed(target);
}

QCoro::Task<QString> IntroScreen::checkData() {
    QPointer<IntroScreen> self = this;
    m_canRetry = false;
    if (const DataGate gate = dataGate()) {
        const std::optional<QString> held = co_await gate();
        if (held) {
            if (self) {
                m_canRetry = true;
                m_dataWasHeld = true;
            }
            co_return *held;
        }
    }
    SecureKeyValueStorage &storage = SecureKeyValueStorage::instance();
    try {
        co_await storage.readChecked(storage_key::appVersion);
    } catch (const NewerLayoutException &e) {
        co_return qv::tr("intro.newer_data") + QLatin1Char('\n') + QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        co_return qv::tr("intro.storage_damaged") + QLatin1Char('\n') + QString::fromUtf8(e.what());
    }
    try {
        co_await DatabaseProvider::db().getAccounts();
    } catch (const NewerLayoutException &e) {
        co_return qv::tr("intro.newer_data") + QLatin1Char('\n') + QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        co_return qv::tr("intro.database_damaged") + QLatin1Char('\n') + QString::fromUtf8(e.what());
    }
    // Only data known to be readable is written to.
    try {
        SecureKeyValueStorage::Changes marks{
            {storage_key::appVersion, config::appVersion()},
            {storage_key::storeLayout, QString::number(storage_key::storeLayoutVersion)}};
        co_await storage.writeAll(std::move(marks));
        co_await AccountBloc::finishInterruptedSave();
    } catch (const std::exception &e) {
        // A read-only data folder or a full disk: the accounts are still shown, saves fail
        // where they are made and say so there.
        qWarning().noquote() << "The data cannot be written:" << e.what();
    }
    co_return QString();
}

} // namespace qv
