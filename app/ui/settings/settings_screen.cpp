#include "ui/settings/settings_screen.h"

#include "shell/screen_registry.h"
#include "ui/bloc/account_bloc.h"
#include "ui/toolbar/tool_app_bar.h"
#include "utils/support/navigator.h"

#include <QDebug>
#include <QPointer>

namespace qv {

QV_REGISTER_SCREEN({.name = QStringLiteral("SettingsScreen"),
                    .create = [](const QVariantMap &) -> QObject * { return new SettingsScreen; },
                    .sample = []() -> QObject * { return SettingsScreen::sample(); }});

SettingsScreen::SettingsScreen(QObject *parent)
    : SettingsScreen(true, parent) {}

SettingsScreen *SettingsScreen::sample() {
    auto *screen = new SettingsScreen(false, nullptr);
    screen->m_hasPassword = true;
    screen->m_records = QStringList{QStringLiteral("quorvant://resolve?data=sample")};
    return screen;
}

SettingsScreen::SettingsScreen(bool start, QObject *parent)
    : QObject(parent)
    , m_bloc(new AccountBloc(this))
    , m_appBar(new ToolAppBar(QStringLiteral("settings.title"), this)) {
    if (!start)
        return;
    m_passwordSubscription = m_bloc->getPassword().listen([this](const std::optional<QString> &pin) {
        if (pin.has_value() != m_hasPassword) {
            m_hasPassword = pin.has_value();
            Q_EMIT passwordChanged();
        }
    });
    m_bloc->getUserPassword();
    exportAccounts();
}

SettingsScreen::~SettingsScreen() = default;

QObject *SettingsScreen::appBarObject() const {
    return m_appBar;
}

QCoro::Task<void> SettingsScreen::exportAccounts() {
    QPointer<SettingsScreen> self = this;
    QStringList records;
    try {
        records = co_await m_bloc->exportExternalAccounts();
    } catch (const std::exception &e) {
        // The entry stays away; there is nothing the user could do about it here.
        qDebug().noquote() << "Export links not made:" << e.what();
    }
    if (!self || records == m_records)
        co_return;
    m_records = records;
    Q_EMIT recordsChanged();
}

void SettingsScreen::passwordTapped() {
    if (m_busy)
        return;
    if (!m_hasPassword) {
        // Not waited for: the entry changes when the controller publishes the new PIN.
        if (Navigator *navigator = Navigator::instance()) {
            QVariantMap arguments{{QStringLiteral("bloc"), QVariant::fromValue<QObject *>(m_bloc)}};
            if (Route *route = ScreenRegistry::createRoute(QString::fromLatin1(passwordSetScreen), arguments))
                navigator->open(route);
        }
        return;
    }
    deletePassword();
}

void SettingsScreen::exportTapped() {
    if (m_busy || m_records.isEmpty())
        return;
    exportStep();
}

QCoro::Task<bool> SettingsScreen::confirmPassword() {
    Navigator *navigator = Navigator::instance();
    Route *route = navigator ? ScreenRegistry::createRoute(QString::fromLatin1(passwordScreen),
                                                           {{QStringLiteral("canGoBack"), true}})
                             : nullptr;
    if (!route)
        co_return false;
    const QVariant result = co_await navigator->push(route);
    co_return result.userType() == QMetaType::Bool &&result.toBool();
}

QCoro::Task<void> SettingsScreen::deletePassword() {
    QPointer<SettingsScreen> self = this;
    m_busy = true;
    const bool confirmed = co_await confirmPassword();
    if (!self)
        co_return;
    m_busy = false;
    if (!confirmed)
        co_return;
    // Waited for: a PIN still on the disk (a full one) must not look removed. The controller
    // publishes that no PIN is set.
    try {
        co_await m_bloc->deleteUserPassword();
    } catch (const std::exception &e) {
        qWarning().noquote() << "The PIN was not removed:" << e.what();
        if (self) {
            m_saveError = QStringLiteral("settings.password.remove_failed");
            Q_EMIT saveErrorChanged();
        }
        co_return;
    }
    if (!self)
        co_return;
    if (!m_saveError.isEmpty()) {
        m_saveError.clear();
        Q_EMIT saveErrorChanged();
    }
    m_bloc->biometricsSetPermission();
}

QCoro::Task<void> SettingsScreen::exportStep() {
    QPointer<SettingsScreen> self = this;
    m_busy = true;
    const std::optional<QString> pin = co_await m_bloc->getUserPassword();
    if (!self)
        co_return;
    bool confirmed = !pin.has_value();
    if (!confirmed) {
        confirmed = co_await confirmPassword();
        if (!self)
            co_return;
    }
    m_busy = false;
    Navigator *navigator = Navigator::instance();
    if (!confirmed || !navigator)
        co_return;
    if (Route *route = ScreenRegistry::createRoute(QString::fromLatin1(exportScreen),
                                                   {{QStringLiteral("records"), m_records}}))
        navigator->open(route);
}

} // namespace qv
