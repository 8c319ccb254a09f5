#pragma once

#include "data/models/account.h"
#include "data/models/account_request.h"
#include "domain/request_sheet_owner.h"
#include "ui/accounts/widgets/account_list_model.h"
#include "ui/bloc/account_bloc.h"
#include "utils/support/stream.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class AccountListScreen;
class Route;
class PushService;
class SecureKeyValueStorage;

// What a scanned text asks for by the list screen's rule: an external account link (`value` is the
// whole link), a migration payload, a request approved or declined beforehand, or an enrollment
// request id (`value` is the text after "="); anything else is ignored.
struct ScannedText {
    enum class Kind { Ignored, ExternalAccount, Import, Approved, Declined, Enrollment };
    Kind kind = Kind::Ignored;
    QString value;
};
ScannedText classifyScannedText(const QString &text);

// The accounts list, the main screen: its state and behaviour without the view. Whoever opens
// it starts initSubSystems() once it is in place.
class AccountListScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList deadAccountIds READ deadAccountIdList NOTIFY accountSetsChanged)
    Q_PROPERTY(QStringList brokenAccountIds READ brokenAccountIdList NOTIFY accountSetsChanged)
    Q_PROPERTY(qv::AccountListModel *accountsModel READ accountsModel CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QString requestCardFace READ requestCardFace NOTIFY requestCardChanged)
    Q_PROPERTY(QString pendingRequestName READ pendingRequestName NOTIFY requestCardChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    // What an add or import did, or that a code was copied, in the current language; shown in
    // the same place as failureText, for as long; empty otherwise.
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY failureTextChanged)
    // The external accounts' rows show their current codes (a setting, off by default).
    Q_PROPERTY(bool codesShown READ codesShown NOTIFY arrangementChanged)
    // "added", "issuer" or "name".
    Q_PROPERTY(QString sortChoice READ sortChoice NOTIFY arrangementChanged)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "AccountListScreen";
    // `scannedText`: the text of a QR code handed over by the scan screen; none at start.
    explicit AccountListScreen(std::optional<QString> scannedText = std::nullopt, QObject *parent = nullptr);
    ~AccountListScreen() override;
    // A page of a new list, started once it is on the stack.
    static Route *newRoute(std::optional<QString> scannedText = std::nullopt);

    const std::optional<QString> scannedText;

    // State fields, in order.
    AccountBloc *const bloc;
    // Accounts that cannot receive requests, as the last cycle found them; insertion order.
    QStringList deadAccountIds;
    // The dead accounts that are corrupted, unknown to the service or without a signing key.
    QStringList brokenAccountIds;
    QVariantList cameras;
    SecureKeyValueStorage &storage;
    // Started by checkPlatformsSupport; none until then. One set beforehand (tests hand in their
    // own) is kept and left to its owner.
    RequestSheetOwner *pushService = nullptr;
    // The controller's last pending-request value; none before the first and when none is pending.
    std::optional<AccountRequest> pendingRequest;

    QStringList deadAccountIdList() const { return deadAccountIds; }
    QStringList brokenAccountIdList() const { return brokenAccountIds; }

    // Start-up: the first list, then either the scanned text's dispatch or the request cycle
    // followed by the branding refresh.
    QCoro::Task<void> initSubSystems();

    // Creates the push service on this screen's controller and waits for its initialise.
    QCoro::Task<void> checkPlatformsSupport();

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
    AccountListModel *accountsModel() const { return m_accountsModel; }
    // Shows a list with the dead accounts and regions of this moment.
    void showAccounts(const QList<Account> &accounts, bool multiRegion);
    // A pull-down refresh runs.
    bool refreshing() const { return m_refreshing; }
    // The face of the pending-request card (buildAccountRequest): "request" while a request is
    // pending, else "broken" or "invalid" while there are dead accounts, else "" (no card).
    QString requestCardFace() const;
    QString pendingRequestName() const;
    // The key of the message of a change that failed (an account not added, imported or
    // deleted), shown for a few seconds; empty otherwise.
    QString failureText() const { return m_failureText; }
    // Tap on the card: reopens the sheet of the pending request.
    Q_INVOKABLE void openPendingRequest();
    // The cameras of the device into `cameras`. Asked when the add dialog first opens, not at
    // start: the camera's library brings Qt Multimedia and its sound and codec libraries along.
    QCoro::Task<void> loadCameras();
    // Pull-down, from the view: ignored while a refresh runs.
    Q_INVOKABLE void refresh();
    // Tap on a row: a dead account offers its deletion, any other opens its code.
    Q_INVOKABLE void openAccount(int row);
    QCoro::Task<void> openAccount(Account account);
    Q_INVOKABLE void addAccountDialog();
    Q_INVOKABLE void openSettings();
    // The search field: the rows shown are those whose issuer or name match (see
    // AccountListModel::setFilter); row numbers of taps count in the filtered list.
    QString filterText() const;
    void setFilterText(const QString &text);

    // --- Organising the list (accounts_list_screen_organise.cpp) ---

    QString noticeText() const { return m_noticeText; }
    bool codesShown() const { return m_codesShown; }
    QString sortChoice() const;
    // Reads the stored order, sort and code setting and shows the list by them (at start, and
    // when the list comes back to the front: the settings screen may have changed them).
    Q_INVOKABLE void reloadArrangement();
    QCoro::Task<void> loadArrangement();
    // Moves an external account past `steps` other external accounts (negative: up) in the
    // user's order, which it becomes (when sorted by issuer or name, the order shown is taken
    // as the user's first). The account's new row, or -1 when it cannot move.
    Q_INVOKABLE int moveAccount(int row, int steps);
    // Moves an external account to the place of the row `targetRow` (a drop); as moveAccount.
    Q_INVOKABLE int moveAccountTo(int row, int targetRow);
    // Opens the rename dialog of an external account's row.
    Q_INVOKABLE void renameAccount(int row);
    QCoro::Task<void> renameAccountNow(Account account);
    // Copies the code shown in an external account's row.
    Q_INVOKABLE void copyCode(int row);
    // Recomputes the codes shown in the rows.
    void refreshCodes();
    // Tells what an add or import did and brings its first account into sight.
    void showSummary(const ExternalAddSummary &summary);
    // Shows codes in the rows from these secrets (by accountId) without reading the store (the
    // screenshot tool's pictures).
    void showCodesFrom(QHash<QString, QString> secrets);
    // The accounts as shown, before the search filter.
    const QList<Account> &arrangedAccounts() const { return m_arranged; }

Q_SIGNALS:
    // The view brings the row into sight (a new or renamed account).
    void scrollToRow(int row);
    void arrangementChanged();
    void accountSetsChanged();
    void requestCardChanged();
    void refreshCompleted();
    void refreshingChanged();
    void failureTextChanged();
    void filterTextChanged();

private:
    void setDeadAccountIds(QStringList ids);
    void showFailure(const QString &text);
    void setUpView();
    void showNotice(const QString &text);
    void showArranged();
    void scrollToPending();
    QCoro::Task<void> loadSecrets();

    // The steps of fetchRequests.
    QCoro::Task<void> showStoredRequest(QString text);
    QCoro::Task<QList<Account>> sortAccounts(QList<Account> accounts, Json &statusMap, bool tokenChanged,
                                             QStringList &dead, QStringList &broken);
    QCoro::Task<bool> renewKeys(Account account);
    QCoro::Task<bool> pollRegions(QList<Account> toPoll);
    void settleSheet(bool hasRequest);
    QCoro::Task<void> finishEnrollment();

    AccountListModel *m_accountsModel = nullptr;
    Subscription m_accountsSubscription;
    Subscription m_requestSubscription;
    // The push service this screen made, torn down with it.
    QPointer<PushService> m_ownPushService;
    bool m_refreshing = false;
    bool m_camerasLoaded = false;
    bool m_openingAddDialog = false;
    QString m_failureText;
    QTimer m_failureTimer;
    QString m_noticeText;
    // The last published list and how it is arranged.
    QList<Account> m_published;
    bool m_multiRegion = false;
    QStringList m_order;
    int m_sort = 0;
    QList<Account> m_arranged;
    bool m_codesShown = false;
    // Secrets of the external accounts while their codes show; cleared when they stop.
    QHash<QString, QString> m_secrets;
    QTimer m_codeTimer;
    // Set by showCodesFrom: what is stored does not replace what was handed in.
    bool m_fixedArrangement = false;
    // An account to bring into sight once the list shows it.
    QString m_pendingScrollId;
};

} // namespace qv
