#include "ui/accounts/accounts_list_screen.h"

#include "domain/push_service.h"
#include "navigation/navigator.h"
#include "ui/utils/parser.h"
#include "utils/storage/secure_keyvalue_storage.h"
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
    deadAccountIds = std::move(ids);
    Q_EMIT accountSetsChanged();
}

QCoro::Task<void> AccountListScreen::initSubSystems() {
    QPointer<AccountListScreen> self(this);
    bloc->fetchAccounts();
    co_await checkPlatformsSupport();
    if (!self)
        co_return;
    co_await loadCameras();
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
    const std::optional<QString> activeRequest = co_await store.read(QStringLiteral("activereq"));
    const bool tokenChanged =
        co_await store.read(QStringLiteral("ClientTokenUpdated")) == QStringLiteral("true");

    if (activeRequest) {
        co_await store.write(QStringLiteral("activereq"), std::nullopt);
        const AccountRequest request =
            parseRequest(jsonDecodeBounded(toStd(*activeRequest)), KeyMatch::Exact);
        co_await store.write(QStringLiteral("lastactivereq"), request.requestId);
        if (!self)
            co_return {};
        if (pushService)
            pushService->settingModalBottomSheet(this, request);
    }
    if (!self)
        co_return {};

    // Region code to the one account polled there in this cycle, in the order found.
    QList<QPair<QString, Account>> pollTable;
    QStringList dead;
    brokenAccountIds.clear();
    Q_EMIT accountSetsChanged();
    bool hasRequest = false;

    try {
        auto statusMap = std::make_shared<Json>(co_await bloc->getAccountsStatus());
        if (!self)
            co_return dead;
        const QList<Account> accounts = co_await bloc->getAccounts(statusMap);
        if (!self)
            co_return dead;
        if (!accounts.isEmpty()) {
            if (statusMap->is_object() && !statusMap->empty()) {
                for (Account account : accounts) {
                    if (account.key == QStringLiteral("otpauth"))
                        continue;
                    Json *status = nullptr;
                    if (account.accountId) {
                        const auto it = statusMap->find(toStd(*account.accountId));
                        if (it != statusMap->end() && it->is_object())
                            status = &*it;
                    }
                    const bool isNew =
                        !status && account.creationDate &&
                        clock::nowMs() - account.creationDate->toMSecsSinceEpoch() <= kNewAccountMs;
                    if (!account.key || account.key->isEmpty())
                        account.key = kRu;
                    if (!account.accountId)
                        throw Error("account without accountId");
                    const QString id = *account.accountId;
                    const std::optional<QString> signingKey = co_await store.read(id);
                    if (!self)
                        co_return dead;
                    QString state =
                        status ? jsonText(uncGet(*status, "status")).value_or(QString()) : QString();

                    if (state == QStringLiteral("Corrupted") || (!status && !isNew) || !signingKey) {
                        addOnce(dead, id);
                        addOnce(brokenAccountIds, id);
                        continue;
                    }
                    if (state == QStringLiteral("Inactive")) {
                        addOnce(dead, id);
                        continue;
                    }
                    if (state == QStringLiteral("Outdated") || state == QStringLiteral("Pending")) {
                        const bool refreshed = co_await bloc->refreshKeys(account);
                        if (!self)
                            co_return dead;
                        if (refreshed) {
                            const bool confirmed = co_await bloc->confirmKeys(account);
                            if (!self)
                                co_return dead;
                            if (confirmed) {
                                // The caller's map is this cycle's own; nothing else changes it.
                                if (Json *member = const_cast<Json *>(uncGet(*status, "status")))
                                    *member = toStd(kActive);
                                state = kActive;
                            }
                        }
                    }
                    const bool regionTaken =
                        std::any_of(pollTable.cbegin(), pollTable.cend(),
                                    [&](const auto &e) { return e.first == *account.key; });
                    if (state == kActive && !regionTaken) {
                        bool hasNotification = true;
                        if (const Json *value = uncGet(*status, "hasNotification"); value) {
                            if (!value->is_boolean())
                                throw TypeError("hasNotification is not a boolean");
                            hasNotification = value->get<bool>();
                        }
                        if (hasNotification || tokenChanged)
                            pollTable.append({*account.key, account});
                    }
                }
            }

            bool allAnswered = !pollTable.isEmpty();
            for (const auto &[code, account] : pollTable) {
                const std::optional<AccountRequest> request = co_await bloc->getRequests(account);
                if (!self)
                    co_return dead;
                if (!request) {
                    allAnswered = false;
                    continue;
                }
                if (request->requestId == QStringLiteral("empty"))
                    continue;
                if (pushService)
                    pushService->settingModalBottomSheet(this, *request);
                hasRequest = true;
                allAnswered = false;
                break;
            }
            if (allAnswered)
                co_await store.write(QStringLiteral("ClientTokenUpdated"), QStringLiteral("false"));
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

    if (pushService && pushService->isPreDecided())
        hasRequest = true;
    if (!hasRequest) {
        bloc->setAuthRequest(std::nullopt);
        // The sheet itself, not whatever the user has opened since.
        if (pushService && pushService->isRequestShown())
            pushService->closeSheet();
    }

    const std::optional<QString> regId = co_await store.read(QStringLiteral("regId"));
    if (self && regId) {
        bloc->fetchAccounts();
        store.write(QStringLiteral("regId"), std::nullopt);
        if (Navigator *navigator = Navigator::instance())
            navigator->popUntilRoot();
    }
    co_return dead;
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
        storage.write(QStringLiteral("approvedId"), scanned.value);
        break;
    case ScannedText::Kind::Declined:
        storage.write(QStringLiteral("declinedId"), scanned.value);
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
    m_failureText = text;
    m_failureTimer.start();
    Q_EMIT failureTextChanged();
}

} // namespace qv
