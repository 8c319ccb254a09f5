#pragma once

#include "data/models/account.h"
#include "data/models/account_request.h"
#include "data/models/callback_request.h"
#include "data/models/register_code_status_model.h"
#include "data/models/register_request.h"
#include "utils/support/json_functions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace qv {

class SecureKeyValueStorage;

// An answer body as text by its Content-Type's charset (UTF-8 for JSON without one). A charset we
// do not know or bytes invalid in it throw FormatException.
QString decodeAnswerBody(const QByteArray &body, const QByteArray &contentType);

// The two keys /account hands out; either may be absent in the answer.
struct AccountKeys {
    std::optional<QString> otpKey;
    std::optional<QString> signingKey;

    bool operator==(const AccountKeys &other) const = default;
};

// Most entries a region's status list may hold: the accounts of one device in one region, with
// room to spare; a longer list only costs the UI thread time.
inline constexpr int maxStatusEntries = 1000;

// Client of the authentication service's mobile-app API. It knows no regions: every operation
// gets its base URL ("https://<host>/mobileapp") from the controller.
//
// Failures: exceptions (no connection, TLS, the time limit, malformed JSON or Base64) reach the
// caller as NetworkException; a wrong type in an answer passes as TypeError. getAccountsStatus
// turns everything into NetworkException; removeAccount turns nothing (a time-out stays a
// TimeoutException). A status other than 200 is no failure: the no-result value comes back.
//
// The coroutines touch the object only before their first suspension, so a controller may go
// away while a started answer is still on its way.
class RemoteDataSource {
public:
    RemoteDataSource();

    // Set by the controller right after construction; the process-wide instance by default.
    SecureKeyValueStorage *storage;

    // The limit for one complete answer (net::kCallLimit at start). Process-wide, so that tests can shorten
    // it for every client, the controllers' own included.
    static std::chrono::milliseconds requestTimeout();
    static void setRequestTimeout(std::chrono::milliseconds limit);

    // POST /register. True when the service accepted (exact-case `success`), after the keys, the
    // region's device id and the account row were stored. The request's lang and appVersion are
    // filled from the storage.
    QCoro::Task<bool> registerAccount(RegisterRequest request, QString baseUrl, QString regionCode,
                                      QString regionTag);

    // POST /enrollment. Whatever the status, the body's success and message; for a status other
    // than 200 the message is replaced by the localised "main.error".
    QCoro::Task<RegisterCodeStatusModel> sendRegisterCode(std::optional<QString> code,
                                                          std::optional<QString> clientToken,
                                                          std::optional<QString> service, QString baseUrl);

    // POST /account, signed with the current key: the new keys, or none when refused.
    QCoro::Task<std::optional<AccountKeys>> getKeys(QString accountId, QString sign, QString deviceId,
                                                    QString baseUrl);

    // POST /confirm, signed with the new key: whether the service took it.
    QCoro::Task<bool> confirmKeys(QString accountId, QString sign, QString deviceId, QString baseUrl);

    // DELETE on the base URL (skipped when `sign` is empty), then the account's row is deleted.
    // The answer is ignored; a failure leaves the row and passes unchanged.
    QCoro::Task<void> removeAccount(QString accountId, QString sign, std::optional<QString> deviceId,
                                    QString baseUrl);

    // GET /accounts?deviceId=: account id -> status object (members matched without regard to
    // letter case), in the answer's order; none when the service did not answer with success.
    // A list of more than maxStatusEntries entries fails as NetworkException.
    QCoro::Task<std::optional<Json>> getAccountsStatus(QString deviceId, QString baseUrl);

    // POST /requests. With status 200 and success the pending requests (possibly none); with 410
    // one record whose accountId is "dead"; otherwise none. ClientToken is sent only while
    // "ClientTokenUpdated" holds "true".
    QCoro::Task<std::optional<QList<AccountRequest>>> getRequests(QString accountId, QString sign,
                                                                  QString deviceId, QString baseUrl);

    // POST /callback with the request's lang and appVersion filled from the storage; the answer
    // is awaited (within the limit) and ignored.
    QCoro::Task<void> answerAuthRequest(CallbackRequest request, QString baseUrl);

    // GET /settings?deviceId=[&scopeId=]. Status 200: the `model` (an object, or JSON null when
    // absent) when success is true, an empty object when not. Other statuses: none.
    // A missing device id is sent as the empty text.
    QCoro::Task<std::optional<Json>> getCustomerSettings(std::optional<QString> deviceId,
                                                         std::optional<QString> scopeId, QString baseUrl);

    // GET of a logo URL: the body bytes unchanged for status 200, none otherwise.
    QCoro::Task<std::optional<QByteArray>> getLogo(QString url);

    // Adds the account to the database unless an equal record (all six fields) is stored.
    QCoro::Task<void> insertData(Account account);
};

} // namespace qv
