#include "domain/push_service.h"

#include "data/database/database.h"
#include "domain/pin_confirmation.h"
#include "domain/request_sheet.h"
#include "late/late_library.h"
#include "navigation/navigator.h"
#include "platform/support/wait.h"
#include "ui/bloc/account_bloc.h"
#include "utils/network/http_transport.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/app_config.h"
#include "utils/support/clock.h"
#include "utils/support/errors.h"
#include "utils/support/lock_state.h"
#include "utils/support/tr.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTextCodec>
#include <QUrl>
#include <QUuid>

namespace qv {

PushService::PushService(AccountBloc *bloc, QObject *parent)
    : QObject(parent)
    , bloc(bloc)
    , dbusClient(QString())
    , m_busName(QStringLiteral("quorvant-push-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    dbusClient = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_busName);
}

PushService::~PushService() {
    dropChannel();
    m_actions.cancel();
    delete object;
    object = nullptr;
    QDBusConnection::disconnectFromBus(m_busName);
}

void PushService::dispose() {
    if (reconnectTimer)
        reconnectTimer->stop();
    m_actions.cancel();
    delete object;
    object = nullptr;
    QDBusConnection::disconnectFromBus(m_busName);
    dbusClient = QDBusConnection(QString());
}

QCoro::Task<std::optional<QString>> PushService::requestToken() {
    config::installExtraCa(); // for the relay's WebSocket, which Qt opens
    net::HttpCall call;
    call.url = QStringLiteral("https://") + config::relayHost() + QStringLiteral("/tokens");
    call.limit = tokenTimeout;
    try {
        const net::HttpAnswer answer = co_await net::fetch(std::move(call));
        // The relay's text is outside input: a plain parse finds each member name by a linear
        // search, so an answer of many names held the start for tens of seconds.
        const Json body =
            jsonDecodeBounded(std::string_view(answer.body.constData(), size_t(answer.body.size())));
        if (!body.is_object())
            co_return std::nullopt;
        const std::optional<QString> token = jsonText(jsonGet(body, "token"));
        if (!token || token->isEmpty() || token->size() > maxTokenLength)
            co_return std::nullopt;
        co_return token;
    } catch (const TimeoutException &) {
        qDebug() << "TimeOut";
        co_return std::nullopt;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> PushService::initialise(QObject *screen) {
    QPointer<PushService> self(this);
    m_screen = screen;
    std::optional<QString> token;
    if (bloc)
        token = co_await bloc->getDeviceToken();
    if (!self)
        co_return false;
    pushToken = token;
    if (!pushToken) {
        // One attempt per instance; a failure of any kind leaves the service without a token.
        const std::optional<QString> fresh = co_await requestToken();
        if (!self)
            co_return false;
        pushToken = fresh;
    }

    object = new OrgFreedesktopNotifications(dbusClient);
    m_actions = object->actionInvoked.listen([this](const auto &action) { onActionInvoked(action); });

    if (!pushToken)
        co_return false;
    if (bloc)
        co_await bloc->setDeviceToken(pushToken);
    if (!self)
        co_return false;
    if (bloc)
        co_await bloc->setAndroidPushPlatform();
    if (!self)
        co_return false;
    reconnectTimer = new QTimer(this);
    QObject::connect(reconnectTimer, &QTimer::timeout, this, [this] {
        // Ending the connection makes the end handler open a fresh one.
        if (isConnected && channel)
            channel->close();
    });
    reconnectTimer->start(renewalInterval);
    connect(m_screen);
    co_return true;
}

void PushService::dropChannel() {
    if (channel) {
        channel->dispose();
        channel = nullptr;
    }
}

QCoro::Task<void> PushService::renewToken() {
    QPointer<PushService> self(this);
    const std::optional<QString> fresh = co_await requestToken();
    // Without one the old token is tried again, and refused again after a longer wait.
    if (!self || !fresh)
        co_return;
    pushToken = fresh;
    if (bloc)
        co_await bloc->setDeviceToken(fresh);
}

std::chrono::milliseconds PushService::backOff() {
    std::chrono::milliseconds delay = retryDelay;
    for (int i = 0; i < m_failedHandshakes && delay < maxRetryDelay; ++i)
        delay *= 2;
    ++m_failedHandshakes;
    return std::min(delay, maxRetryDelay);
}

namespace {

// The relay's answers to an upgrade under a token it does not (or no longer) know.
bool isTokenRefusal(int status) {
    return status == 401 || status == 403 || status == 404 || status == 410;
}

} // namespace

QCoro::Task<void> PushService::connect(QObject *screen) {
    if (isConnecting || !pushToken)
        co_return;
    isConnecting = true;
    QPointer<PushService> self(this);
    m_screen = screen;
    dropChannel();
    // With a stored token no token request has run, and the relay's TLS check needs the test
    // builds' extra CA as much as the token endpoint does.
    config::installExtraCa();

    RelaySocket *socket = nullptr;
    try {
        socket = newRelaySocket(this);
    } catch (const LateLibraryFailure &e) {
        // Requests still reach the list by its polling. A library that cannot be loaded does not
        // come back while the app runs, so there is no retry.
        qWarning().noquote() << "Push relay unavailable, requests come by polling only:" << e.what();
        isConnecting = false;
        co_return;
    }
    channel = socket;
    // Listen before opening: the relay may send right after the handshake.
    socket->onFrame = [this](const QByteArray &bytes) { handleFrame(bytes); };
    const QUrl url(QStringLiteral("wss://") + config::relayHost() + QStringLiteral("/v1/") + *pushToken);
    {
        // Until the handshake ends either way; the socket may go with this service meanwhile, and
        // then its handlers are dropped with it.
        QTimer handshake;
        handshake.setSingleShot(true);
        socket->onHandshakeEnd = [&handshake] { handshake.start(0); };
        socket->open(url, relayLimits);
        // The socket keeps the handshake's time itself; this only guards against it never telling.
        co_await wait::forSignal(this, &handshake, &QTimer::timeout,
                                 relayLimits.handshakeTime + std::chrono::seconds(1));
        if (self && channel == socket)
            socket->onHandshakeEnd = nullptr;
    }
    if (!self)
        co_return;
    // A socket dropped meanwhile is no longer the channel (and may be gone).
    const bool ours = channel == socket;
    if (ours && socket->isOpen()) {
        isConnected = true;
        m_failedHandshakes = 0;
        socket->onClosed = [this, socket] { onEnd(socket); };
        co_return;
    }
    const RelaySocket::Outcome outcome = ours ? socket->outcome() : RelaySocket::Outcome::Unreachable;
    const int status = ours ? socket->status() : 0;
    if (ours)
        dropChannel();
    isConnecting = false;
    isConnected = false;
    // A relay that cannot be reached is tried again every second; one that answers wrongly is not
    // hammered: each failed handshake in a row doubles the wait.
    const bool answeredWrongly = outcome != RelaySocket::Outcome::Unreachable;
    const std::chrono::milliseconds delay = answeredWrongly ? backOff() : retryDelay;
    if (answeredWrongly)
        qDebug().noquote() << "Push relay handshake failed, status" << status << "- next try in"
                           << delay.count() << "ms";
    if (co_await wait::pause(this, delay) == wait::Woken::Gone || !self)
        co_return;
    if (outcome == RelaySocket::Outcome::Refused && isTokenRefusal(status)) {
        co_await renewToken();
        if (!self)
            co_return;
    }
    connect(m_screen);
}

void PushService::onEnd(RelaySocket *socket) {
    if (socket != channel)
        return;
    isConnecting = false;
    isConnected = false;
    connect(m_screen);
}

std::optional<Json> relayFrameData(const QByteArray &bytes) {
    if (bytes.size() > PushService::maxFrameBytes)
        return std::nullopt;
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0)
        return std::nullopt;
    if (text == QLatin1String("ONLINE"))
        return std::nullopt;
    try {
        const Json frame = jsonDecodeUnc(text);
        const Json *data = uncGet(frame, "Data");
        if (!data || !data->is_object())
            return std::nullopt;
        return *data;
    } catch (const std::exception &) {
        // A malformed frame is dropped; the connection stays.
        return std::nullopt;
    }
}

void PushService::handleFrame(const QByteArray &bytes) {
    std::optional<Json> data = relayFrameData(bytes);
    if (!data)
        return;
    try {
        onMessageReceived(std::move(*data), m_screen);
    } catch (const std::exception &) {
        // A frame of the wrong shape is dropped; the connection stays.
    }
}

void PushService::onMessageReceived(Json data, QObject *screen) {
    const std::optional<QString> type = jsonText(uncGet(data, "Type"));
    if (type == QLatin1String("Enroll")) {
        const std::optional<QString> requestId = jsonText(uncGet(data, "RequestId"));
        if (!requestId)
            return;
        if (requestId != lastEnrollRequestId) {
            lastEnrollRequestId = requestId;
            if (bloc)
                bloc->registerAccount(*requestId);
        }
        if (Navigator *nav = Navigator::instance())
            nav->popUntilRoot();
        return;
    }
    AccountRequest request;
    try {
        request = accountRequestFromJson(data, KeyMatch::AnyCase);
    } catch (const std::exception &) {
        return;
    }
    openRequest(screen, request, QStringLiteral("push"));
}

bool PushService::isShown(const AccountRequest &request) const {
    return m_isRequestShown && shownAccountId == request.accountId && shownRequestId == request.requestId;
}

void PushService::closeSheet() {
    if (m_shownRoute) {
        // The route's finished handler resets the flags.
        if (Navigator *nav = Navigator::instance(); nav && nav->remove(m_shownRoute))
            return;
    }
    // An opening still waiting for its notification has no route yet: it finds the flags reset
    // when it resumes and stops there.
    m_shownRoute = nullptr;
    m_isPreDecided = false;
    m_isRequestShown = false;
    shownAccountId.reset();
}

QCoro::Task<qint64> PushService::notificationShow(std::optional<QString> title,
                                                  std::optional<QString> message) {
    return notificationShow(std::move(title), std::move(message), false, 1);
}

QCoro::Task<qint64> PushService::notificationShow(std::optional<QString> title,
                                                  std::optional<QString> message, bool inBurst,
                                                  int recentCount) {
    QPointer<PushService> self(this);
    if (!object)
        throw DBusCallError("notifications client not set up yet");
    QPointer<OrgFreedesktopNotifications> proxy(object);
    // The earlier notification is forgotten before the wait: its buttons must not answer the
    // request now being shown.
    const std::optional<qint64> earlier = notificationId;
    notificationId.reset();
    m_notifiedRequest.reset();
    if (earlier) {
        rememberEnded(quint32(*earlier));
        co_await proxy->callCloseNotification(quint32(*earlier));
        if (!self || !proxy)
            throw DBusCallError("notifications client gone");
    }
    NotificationHints hints;
    hints.add(QStringLiteral("x-nemo-feedback"), QStringLiteral("sms_exists"))
        .add(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2))
        .add(QStringLiteral("x-aurora-essential"), true)
        .add(QStringLiteral("x-aurora-silent-actions"), QStringList{QStringLiteral("deny")});
    // In a burst a tired tap must not approve: the notification only denies, or opens the app
    // where approving takes a deliberate step.
    const QStringList actions =
        inBurst ? QStringList{QStringLiteral("deny"), qv::tr("main.access_requests.dialog.deny"),
                              QStringLiteral("show"), qv::tr("main.access_requests.dialog.open")}
                : QStringList{QStringLiteral("accept"), qv::tr("main.access_requests.dialog.allow"),
                              QStringLiteral("deny"), qv::tr("main.access_requests.dialog.deny")};
    QString body = message.value_or(QString());
    if (inBurst)
        body = burstWarning(recentCount) + QLatin1Char('\n') + body;
    const quint32 id = co_await proxy->callNotify(QStringLiteral("Quorvant"), 0, QStringLiteral(" "),
                                                  title.value_or(QString()), body, actions, hints, -1);
    co_return qint64(id);
}

namespace {

// What an answer is sent for: the ids alone.
AccountRequest requestOf(const PushService::RequestKey &key) {
    AccountRequest request;
    request.accountId = key.first;
    request.requestId = key.second;
    return request;
}

} // namespace

void PushService::onActionInvoked(const OrgFreedesktopNotificationsActionInvoked &action) {
    const bool approve = action.action_key() == QLatin1String("accept");
    const bool deny = action.action_key() == QLatin1String("deny");
    if (!notificationId || qint64(action.id) != *notificationId) {
        // The service broadcasts every application's actions; only ours are answered, and one on
        // a notification whose request is over must not leave the user believing it went out.
        if ((approve || deny) && m_endedNotifications.contains(action.id)) {
            m_endedNotifications.removeAll(action.id);
            tellRequestOver();
        }
        return;
    }
    // The service removes a notification whose action was invoked.
    const std::optional<RequestKey> notified = std::exchange(m_notifiedRequest, std::nullopt);
    notificationId.reset();
    if (!notified || notified != m_liveRequest) {
        if (approve || deny)
            tellRequestOver();
        return;
    }
    const AccountRequest request = requestOf(*notified);
    if (m_notifiedInBurst && action.action_key() == QLatin1String("show")) {
        // Open: the app comes forward with the request's sheet (or its card); nothing is
        // answered.
        lock_state::showPin();
        return;
    }
    if (approve && m_notifiedInBurst) {
        // A burst's notification offers no Allow; one forged or left over from before gets the
        // app's deliberate step, not an approval.
        lock_state::showPin();
        return;
    }
    if (deny && m_notifiedInBurst) {
        denyAllOpen(request);
        m_liveRequest.reset();
        clearPendingRequest();
        if (isShown(request))
            closeSheet();
        return;
    }
    if (approve && !lock_state::locked() && m_notifiedStep == ApprovalStep::Pin) {
        // Every approval asks for the PIN: the app comes forward to it, and the sheet gives way
        // to the PIN screen (the request stays pending meanwhile).
        lock_state::showPin();
        if (isShown(request))
            closeSheet();
        approveAfterPinCheck(request);
        return;
    }
    if (approve && lock_state::locked()) {
        // An approval is the PIN's to give: the app comes forward to it, and the sheet waits
        // under the lock meanwhile. A denial needs no PIN and goes out at once.
        m_approvalAfterPin = notified;
        // Queued: the lock finishes its own work on the unlock before the answer goes.
        QObject::connect(lock_state::events(), &lock_state::Events::unlocked, this, &PushService::onUnlocked,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        lock_state::showPin();
        return;
    }
    if (approve || deny)
        answerRequest(request, approve ? RequestAnswer::Approve : RequestAnswer::Reject);
    m_liveRequest.reset();
    clearPendingRequest();
    if (isShown(request))
        closeSheet();
}

namespace {

// A request whose life is over (a ttl of zero or less), or one without the ids an answer is signed
// over, can no longer be answered: showing it would only invite a tap the service refuses.
bool isAnswerable(const AccountRequest &request) {
    return !(request.ttl && *request.ttl <= 0) && request.requestId && request.accountId;
}

// Nothing in the app writes the last processed request; a request found there is not shown again.
QCoro::Task<bool> isProcessed(SecureKeyValueStorage &storage, QString requestId) {
    const std::optional<QString> last = co_await storage.read(storage_key::lastProcessedRequest);
    co_return last == requestId;
}

// The answer a scanned link gave to this request beforehand. When both keys name it, the
// denial wins.
QCoro::Task<std::optional<RequestAnswer>> answerGivenBeforehand(SecureKeyValueStorage &storage,
                                                                QString requestId) {
    const QString approvedId = (co_await storage.read(storage_key::approvedRequest)).value_or(QString());
    const QString declinedId = (co_await storage.read(storage_key::declinedRequest)).value_or(QString());
    if (requestId == declinedId)
        co_return RequestAnswer::Reject;
    if (requestId == approvedId)
        co_return RequestAnswer::Approve;
    co_return std::nullopt;
}

} // namespace

void PushService::answerRequest(const AccountRequest &request, RequestAnswer answer) {
    // Answered: from now on its notification's buttons only say that it is over.
    if (m_liveRequest == keyOf(request))
        m_liveRequest.reset();
    recordOutcome(keyOf(request),
                  answer == RequestAnswer::Approve ? ActivityOutcome::Approved : ActivityOutcome::Denied);
    if (!bloc)
        return;
    const QString accountId = request.accountId.value_or(QString());
    const QString requestId = request.requestId.value_or(QString());
    if (answer == RequestAnswer::Approve)
        bloc->approveAuthRequest(accountId, requestId);
    else
        bloc->rejectAuthRequest(accountId, requestId);
}

void PushService::clearPendingRequest() {
    if (bloc)
        bloc->setAuthRequest(std::nullopt);
}

QCoro::Task<bool> PushService::closeNotification() {
    QPointer<PushService> self(this);
    // Its request is answered: from here on its buttons only say that it is over, and nothing
    // else (the request's end, the next request's notification) closes it a second time.
    const std::optional<qint64> closing = std::exchange(notificationId, std::nullopt);
    m_notifiedRequest.reset();
    if (!closing)
        co_return true;
    rememberEnded(quint32(*closing));
    if (!object)
        co_return true;
    try {
        co_await object->callCloseNotification(quint32(*closing));
    } catch (const std::exception &e) {
        qDebug() << "Notification not closed:" << e.what();
        co_return false;
    }
    co_return bool(self);
}

void PushService::releaseRequest(const AccountRequest &request, const Route *route) {
    if (!isShown(request) || (m_shownRoute && m_shownRoute != route))
        return;
    m_isRequestShown = false;
    shownAccountId.reset();
    clearPendingRequest();
}

void PushService::expireRequest(const AccountRequest &request) {
    // The request's time is up whether or not its sheet is still open: a dismissed sheet leaves
    // the notification, whose buttons would now answer nothing.
    recordOutcome(keyOf(request), ActivityOutcome::Expired);
    endRequest(keyOf(request));
    if (!isShown(request))
        return;
    clearPendingRequest();
    closeSheet();
}

PushService::RequestKey PushService::keyOf(const AccountRequest &request) {
    return {request.accountId.value_or(QString()), request.requestId.value_or(QString())};
}

void PushService::endRequest(const RequestKey &request) {
    if (m_liveRequest == request)
        m_liveRequest.reset();
    if (m_notifiedRequest == request)
        dropNotification();
}

void PushService::dropNotification() {
    const std::optional<qint64> id = std::exchange(notificationId, std::nullopt);
    m_notifiedRequest.reset();
    if (id)
        closeEnded(quint32(*id));
}

void PushService::closeEnded(quint32 id) {
    rememberEnded(id);
    if (!object)
        return;
    [](QPointer<OrgFreedesktopNotifications> proxy, quint32 id) -> QCoro::Task<void> {
        try {
            co_await proxy->callCloseNotification(id);
        } catch (const std::exception &e) {
            // Its buttons still say the request is over.
            qDebug() << "Notification not closed:" << e.what();
        }
    }(object, id);
}

void PushService::rememberEnded(quint32 id) {
    // A late action comes from a notification still on the display; a few are plenty.
    constexpr int kept = 8;
    m_endedNotifications.removeAll(id);
    m_endedNotifications.append(id);
    while (m_endedNotifications.size() > kept)
        m_endedNotifications.removeFirst();
}

void PushService::tellRequestOver() {
    if (!object)
        return;
    [](QPointer<OrgFreedesktopNotifications> proxy) -> QCoro::Task<void> {
        NotificationHints hints;
        hints.add(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
        try {
            co_await proxy->callNotify(QStringLiteral("Quorvant"), 0, QStringLiteral(" "),
                                       qv::tr("main.access_requests.over.title"),
                                       qv::tr("main.access_requests.over.body"), {}, hints, -1);
        } catch (const std::exception &e) {
            qDebug() << "Notification not shown:" << e.what();
        }
    }(object);
}

void PushService::onUnlocked() {
    const std::optional<RequestKey> approval = std::exchange(m_approvalAfterPin, std::nullopt);
    if (!approval)
        return;
    if (approval != m_liveRequest) {
        tellRequestOver();
        return;
    }
    const AccountRequest request = requestOf(*approval);
    answerRequest(request, RequestAnswer::Approve);
    clearPendingRequest();
    if (isShown(request))
        closeSheet();
}

// The pending request goes from the stream when it ends anywhere: answered elsewhere (the request
// cycle finds none), its account removed. Values arrive later than they were put there, so a null
// ends only the request that the stream itself showed last; one marked shown since is not its.
void PushService::onPendingRequest(const std::optional<AccountRequest> &request) {
    if (request) {
        m_lastPending = keyOf(*request);
        return;
    }
    const std::optional<RequestKey> last = std::exchange(m_lastPending, std::nullopt);
    if (last) {
        // Our own answers and expiries have ended the entry already; what is still open went
        // away without us (answered on another device, withdrawn by the service).
        recordOutcome(*last, ActivityOutcome::AnsweredElsewhere);
        endRequest(*last);
    }
}

// A sheet for another request gives way; an open sheet for the same request is left alone.
void PushService::closeOtherSheet(const AccountRequest &request) {
    if (!m_isRequestShown || (shownAccountId == request.accountId && shownRequestId == request.requestId))
        return;
    shownRequestId.reset();
    shownAccountId.reset();
    closeSheet();
}

void PushService::markShown(const AccountRequest &request, std::optional<RequestAnswer> decidedAnswer) {
    shownAccountId = request.accountId;
    shownRequestId = request.requestId;
    m_liveRequest = keyOf(request);
    if (bloc && !m_pendingRequests.isActive())
        m_pendingRequests = bloc->getAuthRequest().listen(
            [this](const std::optional<AccountRequest> &pending) { onPendingRequest(pending); });
    if (bloc)
        bloc->setAuthRequest(request);
    m_isRequestShown = true;
    m_isPreDecided = decidedAnswer.has_value();
    isPreApproved = decidedAnswer == RequestAnswer::Approve;
    m_shownRoute = nullptr;
}

// A failing notification (no service on the bus, or the client not set up yet) must not keep the
// sheet from opening: the request is already marked as shown, and only the closing of a sheet
// clears it, so every later request would be set aside.
QCoro::Task<void> PushService::showNotification(const AccountRequest &request, sign_in_guard::Verdict verdict,
                                                ApprovalStep step) {
    QPointer<PushService> self(this);
    try {
        const qint64 id =
            co_await notificationShow(request.title, request.message, verdict.inBurst, verdict.recentCount);
        if (!self)
            co_return;
        // Over during the wait (expired, or another request took the sheet): its notification
        // would stay with live buttons that answer nothing.
        if (m_liveRequest != keyOf(request)) {
            closeEnded(quint32(id));
            co_return;
        }
        notificationId = id;
        m_notifiedRequest = keyOf(request);
        m_notifiedInBurst = verdict.inBurst;
        m_notifiedStep = step;
    } catch (const std::exception &e) {
        qDebug() << "Notification not shown:" << e.what();
    }
}

void PushService::openSheet(SheetState *state) {
    auto *route =
        new Route(QString::fromLatin1(RequestSheet::viewName), Route::BottomSheet, new RequestSheet(state));
    state->route = route;
    m_shownRoute = route;
    QObject::connect(route, &Route::finished, this, [this, route] {
        // A sheet that closes after another request took over leaves that request's flags alone.
        if (m_shownRoute && m_shownRoute != route)
            return;
        m_shownRoute = nullptr;
        m_isPreDecided = false;
        m_isRequestShown = false;
        shownAccountId.reset();
    });
    if (Navigator *nav = Navigator::instance())
        nav->open(route);
    else
        delete route;
}

SheetState *PushService::newSheetState(const AccountRequest &request, QObject *screen) {
    m_sheetStates.removeAll(QPointer<SheetState>());
    if (m_sheetStates.size() >= maxPendingSheets) {
        // The oldest opening that no sheet shows any more loses its timer; all it could still do
        // is close a sheet of its request reopened later, which that sheet's own timer does too.
        for (int i = 0; i < m_sheetStates.size(); ++i) {
            SheetState *old = m_sheetStates[i];
            // The opening waiting for its notification is the newest shown; it stays.
            if (old != m_opening && (!old->route || old->route->isFinished())) {
                m_sheetStates.removeAt(i);
                old->expiryTimer.stop();
                old->release();
                break;
            }
        }
    }
    auto *state = new SheetState(this, request, screen);
    m_sheetStates.append(state);
    return state;
}

QCoro::Task<void> PushService::settingModalBottomSheet(QObject *screen, AccountRequest request) {
    return openRequest(screen, std::move(request), QStringLiteral("poll"));
}

QCoro::Task<void> PushService::openRequest(QObject *screen, AccountRequest request, QString source) {
    QPointer<PushService> self(this);
    if (!bloc || !isAnswerable(request))
        co_return;
    SecureKeyValueStorage &store = bloc->storage;
    const QString requestId = *request.requestId;
    // The request's time runs from its arrival, through the waits below.
    QElapsedTimer arrival;
    arrival.start();

    const bool processed = co_await isProcessed(store, requestId);
    if (!self || !bloc || processed)
        co_return;
    closeOtherSheet(request);
    const std::optional<RequestAnswer> decidedAnswer = co_await answerGivenBeforehand(store, requestId);
    if (!self || !bloc)
        co_return;
    std::chrono::milliseconds delay = defaultExpiry;
    if (request.ttl)
        delay = ttlUnit * clampRequestTtl(*request.ttl);

    const bool exists = co_await bloc->accountExist(*request.accountId);
    if (!self || !bloc || !exists)
        co_return;
    const sign_in_guard::Verdict verdict = co_await recordArrival(request, source, delay);
    if (!self || !bloc)
        co_return;
    const ApprovalStep step = co_await approvalStepFor(verdict.inBurst);
    if (!self || !bloc)
        co_return;
    // Nothing is kept for a request that is not shown: only now, with the account known, does the
    // opening get a state and a timer.
    const std::chrono::milliseconds left = delay - std::chrono::milliseconds(arrival.elapsed());
    if (!decidedAnswer && left <= std::chrono::milliseconds(0))
        co_return;
    if (m_isRequestShown) {
        // The same request shown again keeps its own expiry, which may close the open sheet at
        // its time; another request opening meanwhile has taken the sheet.
        if (!decidedAnswer && isShown(request))
            newSheetState(request, screen)->expiryTimer.start(left);
        co_return;
    }

    QPointer<SheetState> state = newSheetState(request, screen);
    state->decidedAnswer = decidedAnswer;
    state->verdict = verdict;
    state->approvalStep = step;
    // A decision made beforehand is shown for a short while once the sheet is open; its timer
    // starts then, so a slow notification service cannot swallow the answer.
    if (!decidedAnswer)
        state->expiryTimer.start(left);

    markShown(request, decidedAnswer);
    m_opening = state;
    co_await showNotification(request, verdict, step);
    if (!self || !bloc)
        co_return;
    if (m_opening == state)
        m_opening = nullptr;
    // During that wait the request may have expired, or another request may have taken the sheet
    // (or it was answered from the notification); then this opening has nothing left to show.
    const bool stillOurs = state && !state->hasExpired() && isShown(request) && !m_shownRoute;
    if (!stillOurs) {
        if (state && decidedAnswer)
            state->release();
        co_return;
    }
    if (decidedAnswer) {
        answerRequest(request, *decidedAnswer);
        state->expiryTimer.start(preDecidedExpiry);
    }
    openSheet(state);
}

QCoro::Task<sign_in_guard::Verdict> PushService::recordArrival(AccountRequest request, QString source,
                                                               std::chrono::milliseconds lifetime) {
    QPointer<PushService> self(this);
    const QString accountId = *request.accountId;
    const QString requestId = *request.requestId;
    const qint64 now = clock::nowMs();
    sign_in_guard::Verdict verdict;
    try {
        const QList<ActivityEntry> recent =
            co_await activity->recentForAccount(accountId, now - sign_in_guard::burstWindowMs);
        if (!self)
            co_return verdict;
        QList<qint64> earlier;
        std::optional<bool> seenInBurst;
        for (const ActivityEntry &entry : recent) {
            if (entry.requestId == requestId)
                seenInBurst = entry.inBurst;
            else
                earlier.append(entry.arrivedMs);
        }
        verdict = sign_in_guard::judge(earlier, now);
        if (seenInBurst) {
            // Seen before (push and poll, a card tapped again): it keeps the verdict of its
            // arrival, and its entry stays as it is.
            verdict.inBurst = *seenInBurst;
            if (verdict.inBurst)
                verdict.recentCount = std::max(verdict.recentCount, sign_in_guard::burstCount);
            co_return verdict;
        }
        const std::optional<Account> account = co_await DatabaseProvider::db().getAccount(accountId);
        if (!self)
            co_return verdict;
        ActivityEntry entry;
        entry.accountId = accountId;
        entry.requestId = requestId;
        entry.arrivedMs = now;
        entry.expiresMs = now + lifetime.count();
        if (account) {
            entry.identity = account->identity;
            entry.scope = account->scope;
        }
        const std::optional<QString> service = request.name ? request.name : request.title;
        if (service)
            entry.service = boundedText(*service, ActivityLog::maxServiceChars, false);
        if (request.message)
            entry.message = boundedText(*request.message, ActivityLog::maxMessageChars, true);
        entry.source = source;
        entry.whileLocked = lock_state::locked();
        entry.inBurst = verdict.inBurst;
        co_await activity->recordArrival(entry);
    } catch (const std::exception &e) {
        qDebug() << "Activity not recorded:" << e.what();
    }
    co_return verdict;
}

void PushService::recordOutcome(const RequestKey &request, ActivityOutcome outcome) {
    // The database answers without suspending: the outcome is on the disk in call order, before
    // a later outcome of the same request could overtake it.
    [](ActivityLog *log, RequestKey key, ActivityOutcome outcome) -> QCoro::Task<void> {
        try {
            co_await log->recordOutcome(key.first, key.second, outcome, clock::nowMs());
        } catch (const std::exception &e) {
            qDebug() << "Activity not recorded:" << e.what();
        }
    }(activity, request, outcome);
}

QCoro::Task<ApprovalStep> PushService::approvalStepFor(bool inBurst) {
    QPointer<PushService> self(this);
    if (!bloc)
        co_return ApprovalStep::Tap;
    SecureKeyValueStorage &store = bloc->storage;
    std::optional<QString> pin = co_await store.read(storage_key::userPassword);
    const bool pinSet = pin.has_value();
    if (pin) {
        pin->fill(QChar(0));
        pin.reset();
    }
    const std::optional<QString> everyApproval = co_await store.read(storage_key::pinToApprove);
    if (!self)
        co_return ApprovalStep::Tap;
    if (pinSet && (inBurst || everyApproval == QLatin1String("true")))
        co_return ApprovalStep::Pin;
    co_return inBurst ? ApprovalStep::Hold : ApprovalStep::Tap;
}

void PushService::denyAllOpen(const AccountRequest &request) {
    answerRequest(request, RequestAnswer::Reject);
    const QString accountId = request.accountId.value_or(QString());
    [](QPointer<PushService> self, ActivityLog *log, QString accountId) -> QCoro::Task<void> {
        const qint64 now = clock::nowMs();
        QList<ActivityEntry> recent;
        try {
            // Open requests live a few minutes at most; a day back is plenty.
            recent = co_await log->recentForAccount(accountId, now - qint64(24) * 3600 * 1000);
        } catch (const std::exception &e) {
            qDebug() << "Activity not read:" << e.what();
            co_return;
        }
        if (!self)
            co_return;
        for (const ActivityEntry &entry : recent) {
            if (entry.outcome != ActivityOutcome::Open)
                continue;
            AccountRequest open;
            open.accountId = entry.accountId;
            open.requestId = entry.requestId;
            self->answerRequest(open, RequestAnswer::Reject);
        }
    }(this, activity, accountId);
}

QCoro::Task<void> PushService::approveAfterPinCheck(AccountRequest request) {
    QPointer<PushService> self(this);
    const RequestKey key = keyOf(request);
    const bool confirmed = co_await pin_confirmation::confirm();
    if (!self || !confirmed)
        co_return;
    if (m_liveRequest != key) {
        // Expired or answered elsewhere while the PIN was typed.
        tellRequestOver();
        co_return;
    }
    answerRequest(request, RequestAnswer::Approve);
    if (m_notifiedRequest == key)
        dropNotification();
    clearPendingRequest();
    if (isShown(request))
        closeSheet();
}

} // namespace qv
