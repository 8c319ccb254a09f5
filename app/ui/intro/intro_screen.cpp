#include "ui/intro/intro_screen.h"

#include "shell/screen_registry.h"
#include "ui/bloc/account_bloc.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/app_config.h"
#include "utils/support/navigator.h"

#include <QDebug>

namespace qv {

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
    try {
        co_await SecureKeyValueStorage::instance().write(QStringLiteral("ver"), config::appVersion());
    } catch (const std::exception &e) {
        // Only a storage file that cannot be decrypted makes this fail. Its PIN cannot be read
        // either, so going on would open the accounts without the lock.
        qWarning().noquote() << "Start stopped: the storage cannot be written:" << e.what();
        if (self) {
            self->m_failed = true;
            Q_EMIT self->failedChanged();
            Q_EMIT self->routed(QString());
        }
        co_return;
    }
    if (!self)
        co_return;

    const QString target = QString::fromLatin1(pin ? passwordScreen : accountListScreen);
    QVariantMap arguments;
    if (pin)
        arguments.insert(QStringLiteral("canGoBack"), false);
    Navigator *navigator = Navigator::instance();
    Route *next = navigator ? ScreenRegistry::createRoute(target, arguments) : nullptr;
    if (!next) {
        Q_EMIT routed(QString());
        co_return;
    }
    navigator->replaceAll(next);
    // Removed with the rest of the stack, this screen is deleted only on the next turn of the
    // event loop: still there to tell.
    Q_EMIT routed(target);
}

} // namespace qv
