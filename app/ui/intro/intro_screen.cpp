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

#include <QDebug>

namespace qv {

namespace {

IntroScreen::Targets &targets() {
    static IntroScreen::Targets chosen;
    return chosen;
}

Route *nextRoute(bool pinStored) {
    const IntroScreen::Targets &t = targets();
    if (pinStored)
        return t.pinLock ? t.pinLock() : PasswordScreen::newRoute(false);
    return t.accountList ? t.accountList() : AccountListScreen::newRoute();
}

} // namespace

void IntroScreen::setTargets(Targets chosen) {
    targets() = std::move(chosen);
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

QCoro::Task<void> IntroScreen::route(std::optional<QString> pin) {
    QPointer<IntroScreen> self = this;
    const QString problem = co_await checkData();
    if (!self)
        co_return;
    if (!problem.isEmpty()) {
        // Going on could open the accounts without the PIN (it cannot be read) or show an empty
        // list the user might fill over the real one: the start stops and says why. Nothing is
        // written, so the files stay as they are for a repair or a backup.
        qWarning().noquote() << "Start stopped:" << problem;
        m_failed = true;
        m_failureText = problem;
        Q_EMIT failedChanged();
        Q_EMIT routed(QString());
        co_return;
    }

    Navigator *navigator = Navigator::instance();
    if (!navigator) {
        Q_EMIT routed(QString());
        co_return;
    }
    const QString target = pin ? QStringLiteral("PasswordScreen") : QStringLiteral("AccountListScreen");
    navigator->replaceAll(nextRoute(pin.has_value()));
    // Removed with the rest of the stack, this screen is deleted only on the next turn of the
    // event loop: still there to tell.
    Q_EMIT routed(target);
}

QCoro::Task<QString> IntroScreen::checkData() {
    SecureKeyValueStorage &storage = SecureKeyValueStorage::instance();
    try {
        co_await storage.readChecked(storage_key::appVersion);
    } catch (const std::exception &e) {
        co_return qv::tr("intro.storage_damaged") + QLatin1Char('\n') + QString::fromUtf8(e.what());
    }
    try {
        co_await DatabaseProvider::db().getAccounts();
    } catch (const std::exception &e) {
        co_return qv::tr("intro.database_damaged") + QLatin1Char('\n') + QString::fromUtf8(e.what());
    }
    // Only data known to be readable is written to.
    try {
        co_await storage.write(storage_key::appVersion, config::appVersion());
        co_await AccountBloc::finishInterruptedSave();
    } catch (const std::exception &e) {
        // A read-only data folder or a full disk: the accounts are still shown, saves fail
        // where they are made and say so there.
        qWarning().noquote() << "The data cannot be written:" << e.what();
    }
    co_return QString();
}

} // namespace qv
