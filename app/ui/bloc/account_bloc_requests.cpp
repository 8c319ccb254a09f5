#include "ui/bloc/account_bloc.h"

#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/signature.h"

#include <QPointer>

namespace qv {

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
        const std::optional<QString> lastProcessed = co_await store.read(storage_key::lastProcessedRequest);
        const std::optional<QString> lastActive = co_await store.read(storage_key::lastActiveRequest);
        if (first.requestId != lastProcessed && first.requestId != lastActive) {
            if (self)
                authRequestStream.add(first);
            co_return first;
        }
    }
    AccountRequest none;
    none.requestId = QStringLiteral("empty");
    co_return none;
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
