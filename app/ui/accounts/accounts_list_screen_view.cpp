// The accounts list's side that its view uses: the rows, the pull-down, taps on the header and
// on the rows, the camera list for the add dialog, and the factory of its page.

#include "ui/accounts/accounts_list_screen.h"

#include "navigation/navigator.h"
#include "platform/embedder/plugin_interface.h"
#include "platform/plugins/camera/camera_controller.h"
#include "ui/accounts/otp_screen.h"
#include "ui/accounts/widgets/account_list_model.h"
#include "ui/accounts/widgets/add_account_dialog.h"
#include "ui/accounts/widgets/delete_account_sheet.h"
#include "ui/bloc/account_order.h"
#include "ui/settings/settings_screen.h"

#include <QDebug>
#include <QTimer>

namespace qv {

Route *AccountListScreen::newRoute(std::optional<QString> scannedText) {
    auto *screen = new AccountListScreen(std::move(scannedText));
    // Started once the route holding it is on the stack.
    QTimer::singleShot(0, screen, [screen] { screen->initSubSystems(); });
    return new Route(QString::fromLatin1(viewName), Route::Page, screen);
}

void AccountListScreen::setUpView() {
    m_accountsModel = new AccountListModel(this);
    // Each published list is shown with the dead accounts and regions of that moment.
    m_accountsSubscription = bloc->getAccount().listen(
        [this](const QList<Account> &accounts) { showAccounts(accounts, bloc->multiRegion); });
    connect(this, &AccountListScreen::refreshCompleted, this, [this] {
        m_refreshing = false;
        Q_EMIT refreshingChanged();
    });
    connect(bloc, &AccountBloc::externalAccountsAdded, this, &AccountListScreen::showSummary);
    // Twice a second: the countdown in the rows moves by whole seconds.
    m_codeTimer.setInterval(500);
    connect(&m_codeTimer, &QTimer::timeout, this, &AccountListScreen::refreshCodes);
    loadArrangement();
}

void AccountListScreen::showAccounts(const QList<Account> &accounts, bool multiRegion) {
    m_published = accounts;
    m_multiRegion = multiRegion;
    showArranged();
}

void AccountListScreen::showArranged() {
    QMap<QString, QString> icons;
    for (auto it = bloc->regions.cbegin(); it != bloc->regions.cend(); ++it)
        icons.insert(it.key(), it->icon);
    m_arranged = arrangeAccounts(m_published, m_order, AccountSort(m_sort));
    m_accountsModel->setAccounts(m_arranged, deadAccountIds, brokenAccountIds, m_multiRegion, icons);
    if (m_codesShown)
        loadSecrets();
    scrollToPending();
}

QCoro::Task<void> AccountListScreen::loadCameras() {
    QPointer<AccountListScreen> self(this);
    try {
        const QList<camera::CameraDescription> found = co_await camera::availableCameras();
        if (!self)
            co_return;
        cameras.clear();
        for (const camera::CameraDescription &c : found)
            cameras.append(camera::toVariantMap(c));
        m_camerasLoaded = true;
    } catch (const platform::PluginException &e) {
        // No camera plugin: the scan option finds no camera.
        qDebug().noquote() << "No camera list:" << e.what();
    }
}

void AccountListScreen::refresh() {
    if (m_refreshing)
        return;
    m_refreshing = true;
    Q_EMIT refreshingChanged();
    refreshList();
}

void AccountListScreen::openAccount(int row) {
    if (const std::optional<Account> account = m_accountsModel->account(row))
        openAccount(*account);
}

QCoro::Task<void> AccountListScreen::openAccount(Account account) {
    QPointer<AccountListScreen> self(this);
    if (account.accountId && deadAccountIds.contains(*account.accountId)) {
        const bool confirmed = co_await DeleteAccountSheet::ask();
        if (self && confirmed)
            removeAccount(account);
        co_return;
    }
    co_await OtpScreen::open(account, bloc);
}

void AccountListScreen::addAccountDialog() {
    // A second tap while the cameras are asked for opens no second dialog.
    if (m_openingAddDialog)
        return;
    m_openingAddDialog = true;
    [](QPointer<AccountListScreen> self) -> QCoro::Task<void> {
        if (!self->m_camerasLoaded)
            co_await self->loadCameras();
        if (!self)
            co_return;
        self->m_openingAddDialog = false;
        QList<camera::CameraDescription> list;
        for (const QVariant &c : std::as_const(self->cameras))
            list.append(camera::cameraFromVariantMap(c.toMap()));
        AddAccountDialog::run(list, self->bloc);
    }(this);
}

QString AccountListScreen::filterText() const {
    return m_accountsModel->filter();
}

void AccountListScreen::setFilterText(const QString &text) {
    if (text == m_accountsModel->filter())
        return;
    m_accountsModel->setFilter(text);
    Q_EMIT filterTextChanged();
}

void AccountListScreen::openSettings() {
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        return;
    Route *route = SettingsScreen::newRoute();
    // Accounts restored or imported from a file there are listed once the list is back.
    connect(route, &Route::finished, this, [this] { bloc->fetchAccounts(); });
    navigator->open(route);
}

} // namespace qv
