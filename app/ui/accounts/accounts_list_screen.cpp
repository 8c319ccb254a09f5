#include "ui/accounts/accounts_list_screen.h"

#include "domain/account_standing.h"
#include "domain/push_service.h"
#include "navigation/first_frame.h"
#include "navigation/navigator.h"
#include "ui/utils/parser.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/clock.h"
#include "utils/support/errors.h"

#include <QDebug>

namespace qv {

namespace {

const QString kRu = QStringLiteral("ru");
const QString kActive = QStringLiteral("Active");

void addOnce(QStringList &set, const QString &id) {
    if (!set.contains(id))
        set.append(id);
}

// An account missing from the service's list may simply be too new to be listed yet.
constexpr qint64 kNewAccountMs = 60'000;
// Long enough to read two lines of text.
constexpr int kFailureShownMs = 6'000;

} // namespace

AccountListScreen::AccountListScreen(std::optional<QString> scannedText, QObject *parent)
    : QObject(parent)
    , scannedText(std::move(scannedText))
    , bloc(new AccountBloc(this))
    , storage(SecureKeyValueStorage::instance()) {
    setUpView();
    m_requestSubscription =
        bloc->getAuthRequest().listen([this](const std::optional<AccountRequest> &request) {
            pendingRequest = request;
            Q_EMIT requestCardChanged();
        });
    connect(this, &AccountListScreen::accountSetsChanged, this, &AccountListScreen::requestCardChanged);
    connect(bloc, &AccountBloc::changeFailed, this, &AccountListScreen::showFailure);
    m_failureTimer.setSingleShot(true);
    m_failureTimer.setInterval(kFailureShownMs);
    connect(&m_failureTimer, &QTimer::timeout, this, [this] {
        m_failureText.clear();
        m_noticeText.clear();
        Q_EMIT failureTextChanged();
    });
}

AccountListScreen::~AccountListScreen() {
    m_requestSubscription.cancel();
    bloc->dispose();
    // The bus connection and the renewal timer end here. The service itself goes too: nothing
    // would own it any more, and it would keep a relay connection reopening for no screen.
    if (m_ownPushService) {
        m_ownPushService->dispose();
        delete m_ownPushService.data();
    }
    pushService = nullptr;
}

void AccountListScreen::setDeadAccountIds(QStringList ids) {
    if (ids == deadAccountIds)
        return;
    deadAccountIds = std::move(ids);
    Q_EMIT accountSetsChanged();
}

QCoro::Task<void> AccountListScreen::initSubSystems() {
    QPointer<AccountListScreen> self(this);
    bloc->fetchAccounts();
    // The list's first frame does not wait for the push service: its bus connection and relay
    // token call start once the list is on the display. Requests and notification actions that
    // came in meanwhile are still there then.
    co_await FirstFrame::passed();
    if (!self)
        co_return;
    co_await checkPlatformsSupport();
    if (!self)
        co_return;
    if (!scannedText) {
        QStringList dead = co_await fetchRequests();
        if (!self)
            co_return;
        setDeadAccountIds(std::move(dead));
        bloc->updateCustomersSettings();
        bloc->fetchAccounts();
    } else {
        registerAccount(*scannedText);
    }
}

QCoro::Task<void> AccountListScreen::checkPlatformsSupport() {
    if (pushService)
        co_return;
    auto *service = new PushService(bloc, this);
    m_ownPushService = service;
    pushService = service;
    // The result does not matter: without a token the service still shows notifications for
    // requests found by polling.
    co_await service->initialise(this);
}

QString AccountListScreen::requestCardFace() const {
    if (pendingRequest)
        return QStringLiteral("request");
    if (deadAccountIds.isEmpty())
        return QString();
    return brokenAccountIds.isEmpty() ? QStringLiteral("invalid") : QStringLiteral("broken");
}

QString AccountListScreen::pendingRequestName() const {
    return pendingRequest ? pendingRequest->name.value_or(QString()) : QString();
}

void AccountListScreen::openPendingRequest() {
    if (pendingRequest && pushService)
        pushService->settingModalBottomSheet(this, *pendingRequest);
}

QCoro::Task<void> AccountListScreen::refreshList() {
    QPointer<AccountListScreen> self(this);
    // The pull indicator must stop whatever the cycle does.
    struct Completion {
        QPointer<AccountListScreen> screen;
        ~Completion() {
            if (screen)
                Q_EMIT screen->refreshCompleted();
        }
    } completion{self};
    QStringList dead = co_await fetchRequests();
    if (!self)
        co_return;
    setDeadAccountIds(std::move(dead));
    bloc->fetchAccounts();
    bloc->updateCustomersSettings();
}

QCoro::Task<QStringList> AccountListScreen::fetchRequests() {
    QPointer<AccountListScreen> self(this);
    SecureKeyValueStorage &store = storage;
    const std::optional<QString> storedRequest = co_await store.read(storage_key::activeRequest);
    const bool tokenChanged = co_await store.read(storage_key::clientTokenUpdated) == QStringLiteral("true");
    if (storedRequest)
        co_await showStoredRequest(*storedRequest);
    if (!self)
        co_return {};

    // Both sets are collected here and published together at the end: the card and the rows
    // must never see this cycle's broken set beside the last cycle's dead set.
    QStringList dead;
    QStringList broken;
    bool hasRequest = false;
    try {
        auto statusMap = std::make_shared<Json>(co_await bloc->getAccountsStatus());
        if (!self)
            co_return dead;
        const QList<Account> accounts = co_await bloc->getAccounts(statusMap);
        if (!self)
            co_return dead;
        if (!accounts.isEmpty()) {
            QList<Account> toPoll;
            if (statusMap->is_object() && !statusMap->empty())
                toPoll = co_await sortAccounts(accounts, *statusMap, tokenChanged, dead, broken);
            if (!self)
                co_return dead;
            hasRequest = co_await pollRegions(toPoll);
            if (!self)
                co_return dead;
        }
        co_await bloc->setDeadAccounts(dead);
    } catch (const std::exception &failure) {
        qDebug().noquote() << QStringLiteral("RefreshError ") + QString::fromUtf8(failure.what());
    } catch (...) {
        qDebug().noquote() << QStringLiteral("RefreshError unknown failure");
    }
    qDebug().noquote() << QStringLiteral("DEAD: ") + QString::number(dead.size());
    if (!self)
        co_return dead;

    settleSheet(hasRequest);
    co_await finishEnrollment();
    if (self && (brokenAccountIds != broken || deadAccountIds != dead)) {
        brokenAccountIds = std::move(broken);
        deadAccountIds = dead;
        Q_EMIT accountSetsChanged();
    }
    co_return dead;
}

// A request handed over in storage is taken once: it goes from there before its sheet opens.
QCoro::Task<void> AccountListScreen::showStoredRequest(QString text) {
    QPointer<AccountListScreen> self(this);
    SecureKeyValueStorage &store = storage;
    co_await store.write(storage_key::activeRequest, std::nullopt);
    const AccountRequest request = accountRequestFromJson(jsonDecodeBounded(toStd(text)), KeyMatch::Exact);
    co_await store.write(storage_key::lastActiveRequest, request.requestId);
    if (self && pushService)
        pushService->settingModalBottomSheet(this, request);
}

// Sorts the accounts by their standing: dead ones into `dead` (the broken among them into
// `broken` too), keys renewed where the service asks for it, and gives the accounts to
// poll, one per region in the order found. The status map is this cycle's own: a renewed account
// is marked active in it.
QCoro::Task<QList<Account>> AccountListScreen::sortAccounts(QList<Account> accounts, Json &statusMap,
                                                            bool tokenChanged, QStringList &dead,
                                                            QStringList &broken) {
    QPointer<AccountListScreen> self(this);
    SecureKeyValueStorage &store = storage;
    QList<Account> toPoll;
    for (Account account : accounts) {
        if (account.key == QStringLiteral("otpauth"))
            continue;
        AccountFacts facts;
        if (account.accountId) {
            const auto it = statusMap.find(toStd(*account.accountId));
            if (it != statusMap.end() && it->is_object())
                facts.status = &*it;
        }
        facts.isNew = !facts.status && account.creationDate &&
                      clock::nowMs() - account.creationDate->toMSecsSinceEpoch() <= kNewAccountMs;
        if (!account.key || account.key->isEmpty())
            account.key = kRu;
        if (!account.accountId)
            throw Error("account without accountId");
        const QString id = *account.accountId;
        facts.hasSigningKey = (co_await store.read(storage_key::accountKey(id))).has_value();
        if (!self)
            co_return {};
        facts.regionTaken = std::any_of(toPoll.cbegin(), toPoll.cend(),
                                        [&](const Account &polled) { return polled.key == account.key; });
        facts.tokenChanged = tokenChanged;

        AccountStanding standing = classifyAccount(facts);
        if (standing == AccountStanding::ToRenew) {
            const bool renewed = co_await renewKeys(account);
            if (!self)
                co_return {};
            if (renewed) {
                if (Json *member = const_cast<Json *>(uncGet(*facts.status, "status")))
                    *member = toStd(kActive);
            }
            standing = classifyAccount(facts);
        }
        switch (standing) {
        case AccountStanding::Broken:
            addOnce(dead, id);
            addOnce(broken, id);
            break;
        case AccountStanding::Inactive:
            addOnce(dead, id);
            break;
        case AccountStanding::ToPoll:
            toPoll.append(account);
            break;
        case AccountStanding::ToRenew:
        case AccountStanding::Quiet:
            break;
        }
    }
    co_return toPoll;
}

// New keys, and their confirmation once the service has them: true when both went through.
QCoro::Task<bool> AccountListScreen::renewKeys(Account account) {
    QPointer<AccountListScreen> self(this);
    const bool refreshed = co_await bloc->refreshKeys(account);
    if (!self || !refreshed)
        co_return false;
    const bool confirmed = co_await bloc->confirmKeys(account);
    co_return self &&confirmed;
}

// Asks each region's account in turn for a pending request and opens the sheet for the first one
// found; true when it did. When every region answered that nothing waits, the regions know the
// current push token.
QCoro::Task<bool> AccountListScreen::pollRegions(QList<Account> toPoll) {
    QPointer<AccountListScreen> self(this);
    bool allAnswered = !toPoll.isEmpty();
    for (const Account &account : toPoll) {
        const std::optional<AccountRequest> request = co_await bloc->getRequests(account);
        if (!self)
            co_return false;
        if (!request) {
            allAnswered = false;
            continue;
        }
        if (request->requestId == QStringLiteral("empty"))
            continue;
        if (pushService)
            pushService->settingModalBottomSheet(this, *request);
        co_return true;
    }
    if (allAnswered)
        co_await storage.write(storage_key::clientTokenUpdated, QStringLiteral("false"));
    co_return false;
}

// An open sheet with a request decided beforehand counts as a pending request; without one, the
// card's request goes and so does the sheet itself (not whatever the user has opened since).
void AccountListScreen::settleSheet(bool hasRequest) {
    if (hasRequest || (pushService && pushService->isPreDecided()))
        return;
    bloc->setAuthRequest(std::nullopt);
    if (pushService && pushService->isRequestShown())
        pushService->closeSheet();
}

// An enrollment finished while the cycle ran: the list shows the new account, on top.
QCoro::Task<void> AccountListScreen::finishEnrollment() {
    QPointer<AccountListScreen> self(this);
    const std::optional<QString> regId = co_await storage.read(storage_key::registrationId);
    if (!self || !regId)
        co_return;
    bloc->fetchAccounts();
    storage.write(storage_key::registrationId, std::nullopt);
    if (Navigator *navigator = Navigator::instance())
        navigator->popUntilRoot();
}

ScannedText classifyScannedText(const QString &link) {
    using Kind = ScannedText::Kind;
    if (link.size() < 8)
        return {};
    if (link.startsWith(QStringLiteral("otpauth:")))
        return {Kind::ExternalAccount, link};
    const QStringList parts = link.split(QLatin1Char('='));
    if (parts.size() != 2)
        return {};
    const QString &head = parts[0];
    const QString &value = parts[1];
    if (head.isEmpty())
        return {};
    if (head.size() >= 5 && head.endsWith(QStringLiteral("data")))
        return {Kind::Import, value};
    if (head.endsWith(QLatin1Char('a')))
        return {Kind::Approved, value};
    if (head.endsWith(QLatin1Char('d')))
        return {Kind::Declined, value};
    if (head.endsWith(QLatin1Char('r')))
        return {Kind::Enrollment, value};
    return {};
}

QCoro::Task<void> AccountListScreen::registerAccount(QString link) {
    const ScannedText scanned = classifyScannedText(link);
    switch (scanned.kind) {
    case ScannedText::Kind::Ignored:
        break;
    case ScannedText::Kind::ExternalAccount:
        // The dispatch does not wait for the save; its failure is still told.
        tellFailure(bloc, bloc->registerExternalAccount(scanned.value),
                    QStringLiteral("main.account.add_failed"));
        break;
    case ScannedText::Kind::Import:
        co_await tellFailure(bloc, bloc->importExternalAccounts(scanned.value),
                             QStringLiteral("main.account.import_failed"));
        break;
    case ScannedText::Kind::Approved:
        storage.write(storage_key::approvedRequest, scanned.value);
        break;
    case ScannedText::Kind::Declined:
        storage.write(storage_key::declinedRequest, scanned.value);
        break;
    case ScannedText::Kind::Enrollment:
        co_await bloc->registerAccount(scanned.value);
        break;
    }
}

QCoro::Task<void> AccountListScreen::removeAccount(Account account) {
    QPointer<AccountListScreen> self(this);
    QPointer<AccountBloc> controller(bloc);
    if (account.accountId)
        deadAccountIds.removeAll(*account.accountId);
    Q_EMIT accountSetsChanged();
    try {
        co_await bloc->setDeadAccounts(deadAccountIds);
    } catch (const std::exception &e) {
        // The deletion is not started: the account stays, and the user hears why.
        qWarning().noquote() << "The dead accounts could not be saved:" << e.what();
        if (controller)
            Q_EMIT controller->changeFailed(QStringLiteral("main.account.delete_failed"));
        co_return;
    }
    if (self)
        tellFailure(bloc, bloc->deleteAccount(account), QStringLiteral("main.account.delete_failed"));
}

void AccountListScreen::showFailure(const QString &text) {
    m_noticeText.clear();
    m_failureText = text;
    m_failureTimer.start();
    Q_EMIT failureTextChanged();
}

} // namespace qv
