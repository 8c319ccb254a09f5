#pragma once

#include "data/models/account.h"
#include "data/models/account_request.h"
#include "ui/bloc/account_bloc.h"
#include "utils/support/stream.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class AccountListModel;
class AccountListScreen;
class SecureKeyValueStorage;

// What the request cycle needs of the approval sheet. The push service owns the sheet and
// provides this; the list works without one (then nothing is shown or closed).
class RequestSheetOwner {
public:
    virtual ~RequestSheetOwner() = default;
    // Opens the sheet for a request; callers do not wait for it.
    virtual void settingModalBottomSheet(AccountListScreen *screen, AccountRequest request) = 0;
    // A sheet is open.
    virtual bool isRequestShown() const = 0;
    // The open sheet's request was decided beforehand by a scanned link.
    virtual bool isPreDecided() const = 0;
};

// The accounts list, the main screen: its state and behaviour without the view. Whoever opens
// it starts initSubSystems() once it is in place.
class AccountListScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList deadAccountIds READ deadAccountIdList NOTIFY accountSetsChanged)
    Q_PROPERTY(QStringList brokenAccountIds READ brokenAccountIdList NOTIFY accountSetsChanged)
    Q_PROPERTY(QObject *accountsModel READ accountsModel CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QUrl requestCardView READ requestCardView CONSTANT)
public:
    // `scannedText`: the text of a QR code handed over by the scan screen; none at start.
    explicit AccountListScreen(std::optional<QString> scannedText = std::nullopt, QObject *parent = nullptr);
    ~AccountListScreen() override;

    const std::optional<QString> scannedText;

    // State fields, in order.
    AccountBloc *const bloc;
    // Accounts that cannot receive requests, as the last cycle found them; insertion order.
    QStringList deadAccountIds;
    // The dead accounts that are corrupted, unknown to the service or without a signing key.
    QStringList brokenAccountIds;
    QVariantList cameras;
    SecureKeyValueStorage &storage;
    // Started with the push service; none until then.
    RequestSheetOwner *pushService = nullptr;

    QStringList deadAccountIdList() const { return deadAccountIds; }
    QStringList brokenAccountIdList() const { return brokenAccountIds; }

    // Start-up: the first list, then either the scanned text's dispatch or the request cycle
    // followed by the branding refresh.
    QCoro::Task<void> initSubSystems();

    // Pull-down: the request cycle, a fresh list and branding. `refreshCompleted` follows even
    // when the cycle fails.
    QCoro::Task<void> refreshList();

    // One request cycle: key renewal, dead accounts, one poll per region, the sheet for the
    // first request found. Returns the new dead-account set.
    QCoro::Task<QStringList> fetchRequests();

    // Dispatch of a scanned text: external account links, migration payloads, requests decided
    // beforehand, and enrollment request ids.
    QCoro::Task<void> registerAccount(QString link);

    // Deletes an account the user chose (a dead one, from its row).
    QCoro::Task<void> removeAccount(Account account);

    // --- What the view uses (accounts_list_screen_view.cpp) ---

    // The rows of the accounts section, rebuilt from each published list.
    QObject *accountsModel() const;
    // Shows a list with the dead accounts and regions of this moment.
    void showAccounts(const QList<Account> &accounts, bool multiRegion);
    // A pull-down refresh runs.
    bool refreshing() const { return m_refreshing; }
    // The view of the pending-request card, qml/AccountRequestCard.qml; empty while it does not
    // exist. The card gets this screen as its `screen`.
    QUrl requestCardView() const;
    // The cameras of the device into `cameras`.
    QCoro::Task<void> loadCameras();
    // Pull-down, from the view: ignored while a refresh runs.
    Q_INVOKABLE void refresh();
    // Tap on a row: a dead account offers its deletion, any other opens its code.
    Q_INVOKABLE void openAccount(int row);
    QCoro::Task<void> openAccount(Account account);
    Q_INVOKABLE void addAccountDialog();
    Q_INVOKABLE void openSettings();

Q_SIGNALS:
    void accountSetsChanged();
    void refreshCompleted();
    void refreshingChanged();

private:
    void setDeadAccountIds(QStringList ids);
    void setUpView();

    AccountListModel *m_accountsModel = nullptr;
    Subscription m_accountsSubscription;
    bool m_refreshing = false;
};

} // namespace qv
