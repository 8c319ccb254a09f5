#pragma once

#include "data/database/activity_log.h"
#include "data/models/account_request.h"
#include "domain/request_sheet_owner.h"
#include "domain/sign_in_guard.h"
#include "late/relay_socket.h"
#include "utils/network/http_transport.h"
#include "utils/org_freedesktop_notifications.h"
#include "utils/support/json_functions.h"
#include "utils/support/stream.h"

#include <QDBusConnection>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>

namespace qv {

class AccountBloc;
class Route;
class SecureKeyValueStorage;
class SheetState;

// The "Data" object of a relay frame; none for the keep-alive text, bytes that are not UTF-8, text
// that is not JSON and a frame without a Data object. Member names match in any letter case.
std::optional<Json> relayFrameData(const QByteArray &bytes);

// The push relay client: keeps a secure WebSocket open to the relay under this device's token
// and acts on its frames; also owns the desktop notification and the state of the approval sheet.
// One instance lives as long as the accounts list screen.
class PushService : public QObject, public RequestSheetOwner {
    Q_OBJECT
public:
    explicit PushService(AccountBloc *bloc, QObject *parent = nullptr);
    ~PushService() override;

    QPointer<AccountBloc> bloc;
    std::optional<QString> pushToken;
    RelaySocket *channel = nullptr;
    bool isConnecting = false;
    bool isConnected = false;
    QTimer *reconnectTimer = nullptr;
    std::optional<QString> lastEnrollRequestId;
    QDBusConnection dbusClient;
    OrgFreedesktopNotifications *object = nullptr;
    std::optional<qint64> notificationId;
    bool isPreApproved = false;
    std::optional<QString> shownAccountId;
    std::optional<QString> shownRequestId;
    // Where every request seen is recorded (the app's database; tests may point elsewhere).
    ActivityLog *activity = &ActivityLog::instance();

    // The long timers, shortened by tests.
    std::chrono::milliseconds renewalInterval{std::chrono::seconds(300)};
    // After a relay that could not be reached.
    std::chrono::milliseconds retryDelay{std::chrono::seconds(1)};
    // After a relay that answered the upgrade wrongly or refused the token: doubling from
    // retryDelay up to this, until a connection opens.
    std::chrono::milliseconds maxRetryDelay{std::chrono::seconds(60)};
    // What the relay may make the connection hold or wait for.
    RelayLimits relayLimits;
    std::chrono::milliseconds tokenTimeout = net::kCallLimit;
    std::chrono::milliseconds defaultExpiry{std::chrono::seconds(90)};
    std::chrono::milliseconds preDecidedExpiry{std::chrono::seconds(2)};
    // Multiplies a request's ttl seconds (tests use 1 ms per "second").
    std::chrono::milliseconds ttlUnit{std::chrono::seconds(1)};

    // Token, notifications client and relay connection; true when a token is known.
    QCoro::Task<bool> initialise(QObject *screen);
    // Opens the relay connection, retrying until it is open.
    QCoro::Task<void> connect(QObject *screen);
    void onMessageReceived(Json data, QObject *screen);
    // Opens the approval sheet for the request, or sets it aside.
    QCoro::Task<void> settingModalBottomSheet(QObject *screen, AccountRequest request) override;
    // The same, for a request that came with `source` ("push" or "poll"; the activity says so).
    QCoro::Task<void> openRequest(QObject *screen, AccountRequest request, QString source);
    // An approval sheet is open.
    bool isRequestShown() const override { return m_isRequestShown; }
    // The request in the open sheet was decided beforehand by a scanned link.
    bool isPreDecided() const override { return m_isPreDecided; }
    // Closes the open approval sheet (and only that layer of the screen stack).
    void closeSheet() override;

    // What an opening of the sheet does to the service as its request is answered or expires.
    // Whether the open sheet (or the opening under way) shows this request.
    bool isShown(const AccountRequest &request) const;
    // Sends the answer to the service, without waiting.
    void answerRequest(const AccountRequest &request, RequestAnswer answer);
    // No request is pending any more (the list's card goes).
    void clearPendingRequest();
    // Closes the notification of the shown request, if there is one, and forgets it. False when
    // the closing failed or the service went during the wait.
    QCoro::Task<bool> closeNotification();
    // The request of an answered sheet stops being the shown one, unless another sheet has taken
    // over meanwhile.
    void releaseRequest(const AccountRequest &request, const Route *route);
    // A request's time is up: its sheet closes when it is still the one shown.
    void expireRequest(const AccountRequest &request);
    // The ids a request is known by here (account, request).
    using RequestKey = std::pair<QString, QString>;

    QCoro::Task<qint64> notificationShow(std::optional<QString> title, std::optional<QString> message);
    // The notification of a request in a burst: the warning above the message, and Deny and Open
    // but no Allow.
    QCoro::Task<qint64> notificationShow(std::optional<QString> title, std::optional<QString> message,
                                         bool inBurst, int recentCount);

    // Denies the request and every other open request of its account (a burst's Deny).
    void denyAllOpen(const AccountRequest &request);
    // An approval that needs the PIN: the sheet gives way to the PIN screen, and the approval goes
    // out after the correct PIN if the request is still live then. A wrong or cancelled PIN sends
    // nothing; the request stays pending.
    QCoro::Task<void> approveAfterPinCheck(AccountRequest request);

    // Teardown with the list screen: the bus connection closes and the renewal stops; the relay
    // connection is left as it is.
    void dispose();

    // Binary frames go here; public so the benchmark and tests can feed bytes directly.
    void handleFrame(const QByteArray &bytes);

    // A relay frame above this size is refused by the socket (which then closes the connection
    // and the end handler opens a new one); sign-in frames are well under a kilobyte.
    static constexpr qint64 maxFrameBytes = RelayLimits().maxMessageBytes;
    // Openings of the sheet that wait for their expiry without a sheet on the screen (a request
    // shown again while its sheet is open, or one whose sheet was closed before its time). Beyond
    // this the oldest gives way: a flood of requests cannot hold a day-long timer each.
    static constexpr int maxPendingSheets = 16;
    // A relay token is a short identifier; anything longer is not taken.
    static constexpr int maxTokenLength = 512;

private:
    QCoro::Task<std::optional<QString>> requestToken();
    // The relay no longer takes the token: a fresh one is fetched and stored, which marks it for
    // the service as changed (the next request poll carries it).
    QCoro::Task<void> renewToken();
    // The wait before the next opening after a handshake that failed.
    std::chrono::milliseconds backOff();
    // A new state for an opening of the sheet; the oldest sheetless one gives way at the bound.
    SheetState *newSheetState(const AccountRequest &request, QObject *screen);
    void onEnd(RelaySocket *socket);
    void onActionInvoked(const OrgFreedesktopNotificationsActionInvoked &action);
    void dropChannel();
    // The steps of settingModalBottomSheet.
    void closeOtherSheet(const AccountRequest &request);
    void markShown(const AccountRequest &request, std::optional<RequestAnswer> decidedAnswer);
    QCoro::Task<void> showNotification(const AccountRequest &request, sign_in_guard::Verdict verdict,
                                       ApprovalStep step);
    void openSheet(SheetState *state);

    static RequestKey keyOf(const AccountRequest &request);
    // The request is over: it leaves the live one, and its notification goes.
    void endRequest(const RequestKey &request);
    // Closes the shown notification without waiting and forgets it.
    void dropNotification();
    // Closes a notification whose request is over, without waiting.
    void closeEnded(quint32 id);
    // Keeps the id of a notification of ours that no longer answers, so that a late action on it
    // can be told apart from actions on other applications' notifications.
    void rememberEnded(quint32 id);
    // A notification action reached a request that is over: a short notification says so.
    void tellRequestOver();
    // The PIN is in again: an approval chosen in the notification while locked goes out now.
    void onUnlocked();
    void onPendingRequest(const std::optional<AccountRequest> &request);
    // The activity entry of an arriving request and the guard's verdict on it. A failing database
    // costs the record, never the request.
    QCoro::Task<sign_in_guard::Verdict> recordArrival(AccountRequest request, QString source,
                                                      std::chrono::milliseconds lifetime);
    // The request's entry ends so, unless it has ended already.
    void recordOutcome(const RequestKey &request, ActivityOutcome outcome);
    // What approving the request takes: a tap, the PIN, or a press and hold.
    QCoro::Task<ApprovalStep> approvalStepFor(bool inBurst);

    // The request the shown notification belongs to.
    std::optional<RequestKey> m_notifiedRequest;
    // The shown request as long as it can be answered: not answered, expired or cleared yet. The
    // sheet may have been dismissed meanwhile; the card and the notification still answer it.
    std::optional<RequestKey> m_liveRequest;
    // The last request put on the pending-request stream, as heard from it.
    std::optional<RequestKey> m_lastPending;
    Subscription m_pendingRequests;
    QList<quint32> m_endedNotifications;
    // An approval chosen in the notification while the app was locked; sent after the PIN if its
    // request is still live then.
    std::optional<RequestKey> m_approvalAfterPin;
    // The guard's verdict on the request of the shown notification.
    bool m_notifiedInBurst = false;
    ApprovalStep m_notifiedStep = ApprovalStep::Tap;

    bool m_isRequestShown = false;
    bool m_isPreDecided = false;
    QPointer<QObject> m_screen;
    // The route of the open sheet; none while an opening waits for its notification.
    QPointer<Route> m_shownRoute;
    QString m_busName;
    Subscription m_actions;
    // Handshakes failed in a row since the last open connection.
    int m_failedHandshakes = 0;
    QList<QPointer<SheetState>> m_sheetStates;
    QPointer<SheetState> m_opening;
};

} // namespace qv
