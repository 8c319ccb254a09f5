#include "ui/bloc/account_bloc.h"

#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/signature.h"

#include <QDebug>
#include <QPointer>

namespace qv {

namespace {

// Which requests of a poll's answer are kept, and why. A region answers for the account it was
// asked about: a request naming another account (another region's, say) would be approved with
// that account's key and sent to its region, and one naming none could not be opened at all.
enum class PolledRequest { Shown, Foreign, Over };

PolledRequest classifyPolled(const AccountRequest &request, const QString &polledAccountId) {
    if (request.accountId != polledAccountId || !request.requestId)
        return PolledRequest::Foreign;
    // A life already over: the sheet would refuse to open it, and the card would stay dead.
    if (request.ttl && *request.ttl <= 0)
        return PolledRequest::Over;
    return PolledRequest::Shown;
}

// The marker of a poll that found nothing to show.
AccountRequest noPendingRequest() {
    AccountRequest none;
    none.requestId = QStringLiteral("empty");
    return none;
}

} // namespace

QCoro::Task<std::optional<AccountRequest>> AccountBloc::getRequests(Account account) {
    QPointer<AccountBloc> self(this);
    SecureKeyValueStorage &store = storage;
    const AccountCall call = co_await prepareAccountCall(account);
    const RegionEntry &region = call.requireComplete();
    if (!self)
        co_return std::nullopt;
    const std::optional<QList<AccountRequest>> requests = co_await remoteDataSource.getRequests(
        call.accountId, call.accountSignature(), *call.deviceId, region.url);
    if (!requests)
        co_return std::nullopt;
    if (!requests->isEmpty()) {
        const AccountRequest &first = requests->first();
        if (first.accountId == QStringLiteral("dead"))
            co_return std::nullopt;
        switch (classifyPolled(first, call.accountId)) {
        case PolledRequest::Foreign:
            // Not a usable answer: the region is asked again in the next cycle.
            qWarning("A polled request that names another account than the polled one was dropped");
            co_return std::nullopt;
        case PolledRequest::Over:
            co_return noPendingRequest();
        case PolledRequest::Shown:
            break;
        }
        const std::optional<QString> lastProcessed = co_await store.read(storage_key::lastProcessedRequest);
        const std::optional<QString> lastActive = co_await store.read(storage_key::lastActiveRequest);
        if (first.requestId != lastProcessed && first.requestId != lastActive) {
            if (self)
                authRequestStream.add(first);
            co_return first;
        }
    }
    co_return noPendingRequest();
}

QCoro::Task<void> AccountBloc::approveAuthRequest(QString accountId, QString requestId) {
    co_await answerAuthRequest(std::move(accountId), std::move(requestId), QStringLiteral("Approve"));
}

QCoro::Task<void> AccountBloc::rejectAuthRequest(QString accountId, QString requestId) {
    co_await answerAuthRequest(std::move(accountId), std::move(requestId), QStringLiteral("Reject"));
}

QCoro::Task<void> AccountBloc::answerAuthRequest(QString accountId, QString requestId, QString action) {
    QPointer<AccountBloc> self(this);
    const std::optional<Account> account = co_await getAccountById(accountId);
    if (!account || !self)
        co_return;
    const AccountCall call = co_await prepareAccountCall(*account);
    if (!self)
        co_return;
    CallbackRequest request;
    request.accountId = call.accountId;
    request.requestId = requestId;
    request.action = action;
    // An answer signed for no device could never be accepted, so a missing device id fails too.
    const RegionEntry &region = call.requireComplete();
    request.deviceId = call.deviceId;
    request.sign = getHmacSHA256(action + QLatin1Char(':') + requestId + QLatin1Char(':') + call.accountId +
                                     QLatin1Char(':') + *call.deviceId,
                                 *call.signingKey);
    // Not waited for: a lost answer leaves the request pending until it expires.
    remoteDataSource.answerAuthRequest(std::move(request), region.url);
}

void AccountBloc::setAuthRequest(std::optional<AccountRequest> request) {
    authRequestStream.add(std::move(request));
}

} // namespace qv
