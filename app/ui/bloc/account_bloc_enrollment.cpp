#include "ui/bloc/account_bloc.h"

#include "data/database/database.h"
#include "platform/plugins/device_info/device_info.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/clock.h"
#include "utils/support/errors.h"
#include "utils/support/signature.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace qv {

namespace {

const QString kActive = QStringLiteral("Active");
const QString kOtpauth = QStringLiteral("otpauth");

QString deviceIdKey(const RegionEntry &region) {
    return storage_key::deviceId(region.tag);
}

// Lenient, unlike the checked reading of an account or customer answer: a member that is not
// text reads as absent.
std::optional<QString> memberTextOrNone(const Json &object, std::string_view name) {
    return jsonText(uncGet(object, name));
}

// Sets a member of an object whose names match without regard to letter case, replacing a
// member of the same name in any spelling.
void setMember(Json &object, std::string_view name, Json value) {
    if (Json *existing = const_cast<Json *>(uncGet(object, name)))
        *existing = std::move(value);
    else
        object[std::string(name)] = std::move(value);
}

// Renewals in progress, by account. A second renewal of the same account while the first is
// under way shares the first one's outcome: two /account calls signed with the same old key
// could each be handed new keys, and whichever was stored last need not be the one confirmed.
class KeyRenewal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished(bool renewed);
};

QHash<QString, QPointer<KeyRenewal>> &renewalsInProgress() {
    static QHash<QString, QPointer<KeyRenewal>> renewals;
    return renewals;
}

} // namespace

QCoro::Task<AccountBloc::AccountCall> AccountBloc::prepareAccountCall(Account account) {
    if (!account.accountId)
        throw Error("account without accountId");
    SecureKeyValueStorage &store = storage;
    QPointer<AccountBloc> self(this);
    AccountCall call;
    call.accountId = *account.accountId;
    call.regionCode = account.key && !account.key->isEmpty() ? *account.key : QStringLiteral("ru");
    // Only an id that cannot name another stored value may pick the signing key: otherwise a
    // service naming an account "userPassword" would receive signatures keyed with the PIN.
    if (isUsableAccountId(call.accountId))
        call.signingKey = co_await store.read(call.accountId);
    if (!self)
        throw Error("account controller gone");
    if (regions.contains(call.regionCode)) {
        call.region = regions.value(call.regionCode);
        call.deviceId = co_await store.read(deviceIdKey(*call.region));
    }
    co_return call;
}

const RegionEntry &AccountBloc::AccountCall::requireRegion() const {
    if (!region)
        throw Error("unknown region " + regionCode.toStdString());
    return *region;
}

const RegionEntry &AccountBloc::AccountCall::requireComplete() const {
    if (!signingKey)
        throw Error("no signing key for " + accountId.toStdString());
    const RegionEntry &entry = requireRegion();
    if (!deviceId)
        throw Error("no device identifier in region " + regionCode.toStdString());
    return entry;
}

QString AccountBloc::AccountCall::accountSignature() const {
    return getHmacSHA256(accountId + QLatin1Char(':') + deviceId.value_or(QString()),
                         signingKey.value_or(QString()));
}

QCoro::Task<void> AccountBloc::registerAccount(QString requestId) {
    QPointer<AccountBloc> self(this);
    SecureKeyValueStorage &store = storage;
    co_await updateRegions();
    if (!self)
        co_return;
    const std::optional<QString> token = co_await getDeviceToken();
    if (!self)
        co_return;
    const std::optional<QString> service = co_await getAndroidPushPlatform();
    if (!self)
        co_return;
    const deviceinfo::DeviceInfo device = deviceinfo::info();

    RegisterRequest request;
    request.requestId = requestId;
    request.platform = QStringLiteral("android");
    request.platformVersion = device.platformVersion;
    request.deviceName = device.deviceName;
    request.clientToken = token;
    request.service = service;

    // A copy: another operation may reorder the table while this walk waits.
    const QStringList codes = regionCodes;
    const QMap<QString, RegionEntry> table = regions;
    for (const QString &code : codes) {
        const RegionEntry region = table.value(code);
        request.deviceId = std::nullopt;
        if (region.num > 0)
            request.deviceId = co_await store.read(deviceIdKey(region));
        if (!self)
            co_return;
        bool accepted = false;
        try {
            accepted = co_await remoteDataSource.registerAccount(request, region.url, code, region.tag);
        } catch (const StorageException &e) {
            // The service has enrolled the account, but this phone could not keep it: nothing of
            // it is stored, and the user must hear so and ask for a new code.
            qWarning().noquote() << "An enrolled account could not be saved on this phone:" << e.what();
            if (self) {
                Q_EMIT changeFailed(QStringLiteral("main.account.enroll_not_saved"));
                fetchAccounts();
            }
            throw;
        }
        if (!self)
            co_return;
        if (accepted)
            break;
    }
    updateCustomersSettings();
    fetchAccounts();
}

QCoro::Task<std::optional<RegisterCodeStatusModel>>
AccountBloc::sendRegisterCode(std::optional<QString> code, std::optional<QString> clientToken) {
    QPointer<AccountBloc> self(this);
    const std::optional<QString> service = co_await getAndroidPushPlatform();
    if (!self)
        co_return std::nullopt;
    co_await updateRegions();
    if (!self)
        co_return std::nullopt;
    std::optional<RegisterCodeStatusModel> kept;
    const QStringList codes = regionCodes;
    const QMap<QString, RegionEntry> table = regions;
    for (const QString &regionCode : codes) {
        RegisterCodeStatusModel answer = co_await remoteDataSource.sendRegisterCode(
            code, clientToken, service, table.value(regionCode).url);
        if (!self)
            co_return kept;
        kept = answer;
        if (answer.success == true)
            break;
    }
    co_return kept;
}

QCoro::Task<Json> AccountBloc::getAccountsStatus() {
    QPointer<AccountBloc> self(this);
    SecureKeyValueStorage &store = storage;
    const bool anyStored = co_await updateRegions();
    Json statusMap = Json::object();
    if (!self)
        co_return statusMap;
    const QStringList codes = regionCodes;
    const QMap<QString, RegionEntry> table = regions;
    for (const QString &code : codes) {
        const RegionEntry region = table.value(code);
        // Regions in use come first, so the first empty one ends the walk.
        if (anyStored && region.num <= 0)
            break;
        const std::optional<QString> deviceId = co_await store.read(deviceIdKey(region));
        if (!self)
            co_return statusMap;
        if (!deviceId)
            continue;
        std::optional<Json> answer = co_await remoteDataSource.getAccountsStatus(*deviceId, region.url);
        if (!self)
            co_return statusMap;
        if (!answer || !answer->is_object())
            continue;
        for (auto it = answer->begin(); it != answer->end(); ++it) {
            Json status = it.value();
            // The restore stores keys under these ids: an id that is not an account's is dropped.
            if (!status.is_object() || !isUsableAccountId(toQString(it.key())))
                continue;
            setMember(status, "key", toStd(code));
            setMember(status, "deviceId", toStd(*deviceId));
            statusMap[it.key()] = std::move(status);
        }
    }
    co_return statusMap;
}

QCoro::Task<QList<Account>> AccountBloc::getAccounts(std::shared_ptr<Json> statusMap) {
    QPointer<AccountBloc> self(this);
    QList<Account> accounts = co_await DatabaseProvider::db().getAccounts();
    if (!accounts.isEmpty() || !statusMap || !statusMap->is_object())
        co_return accounts;

    QList<Account> restored;
    // Iterate over the identifiers only: the objects are changed as accounts come back.
    std::vector<std::string> ids;
    for (auto it = statusMap->begin(); it != statusMap->end(); ++it)
        ids.push_back(it.key());
    for (const std::string &id : ids) {
        if (!self)
            co_return restored;
        if (!isUsableAccountId(toQString(id)))
            continue;
        Json &status = (*statusMap)[id];
        const std::optional<QString> state = memberTextOrNone(status, "status");
        if (state == QStringLiteral("Inactive"))
            continue;
        Account account;
        account.accountId = toQString(id);
        account.identity = memberTextOrNone(status, "identity").value_or(*account.accountId);
        account.scope = memberTextOrNone(status, "scope");
        if (!account.scope)
            account.scope = memberTextOrNone(status, "deviceId");
        account.key = memberTextOrNone(status, "key");
        account.deviceId = memberTextOrNone(status, "deviceId");
        account.creationDate = clock::now();

        if (!co_await refreshKeys(account))
            continue;
        if (!self)
            co_return restored;
        if (state != kActive && !co_await confirmKeys(account))
            continue;
        if (!self)
            co_return restored;
        setMember(status, "status", toStd(kActive));
        restored.append(account);
        co_await DatabaseProvider::db().addAccount(account);
    }
    if (!restored.isEmpty() && self)
        fetchAccounts();
    co_return restored;
}

QCoro::Task<bool> AccountBloc::refreshKeys(Account account) {
    if (!account.accountId)
        throw Error("account without accountId");
    const QString accountId = *account.accountId;
    if (QPointer<KeyRenewal> running = renewalsInProgress().value(accountId)) {
        const bool renewed = co_await qCoro(running.data(), &KeyRenewal::finished);
        co_return renewed;
    }
    auto *renewal = new KeyRenewal;
    renewalsInProgress().insert(accountId, renewal);
    bool renewed = false;
    std::exception_ptr failure;
    try {
        renewed = co_await renewKeys(account);
    } catch (...) {
        failure = std::current_exception();
    }
    renewalsInProgress().remove(accountId);
    Q_EMIT renewal->finished(renewed);
    renewal->deleteLater();
    if (failure)
        std::rethrow_exception(failure);
    co_return renewed;
}

QCoro::Task<bool> AccountBloc::renewKeys(Account account) {
    SecureKeyValueStorage &store = storage;
    QPointer<AccountBloc> self(this);
    const AccountCall call = co_await prepareAccountCall(account);
    if (!call.signingKey)
        co_return false;
    const RegionEntry &region = call.requireRegion();
    if (!call.deviceId || !self)
        co_return false;
    const std::optional<AccountKeys> keys = co_await remoteDataSource.getKeys(
        call.accountId, call.accountSignature(), *call.deviceId, region.url);
    // Without a new signing key the answer is unusable; the current key stays, so the account
    // is not cut off from the service and the next cycle can try again.
    if (!keys || !keys->signingKey)
        co_return false;
    co_await store.write(call.accountId, keys->signingKey);
    if (keys->otpKey)
        co_await store.write(storage_key::otpKey(call.accountId), keys->otpKey);
    co_return true;
}

QCoro::Task<bool> AccountBloc::confirmKeys(Account account) {
    QPointer<AccountBloc> self(this);
    const AccountCall call = co_await prepareAccountCall(account);
    const RegionEntry &region = call.requireComplete();
    if (!self)
        co_return false;
    co_return co_await remoteDataSource.confirmKeys(call.accountId, call.accountSignature(), *call.deviceId,
                                                    region.url);
}

QCoro::Task<bool> AccountBloc::setDeadAccounts(QStringList deadAccounts) {
    co_await storage.write(storage_key::deadAccounts,
                           QLatin1Char('{') + deadAccounts.join(QStringLiteral(", ")) + QLatin1Char('}'));
    co_return true;
}

QCoro::Task<void> AccountBloc::deleteAccount(Account account) {
    QPointer<AccountBloc> self(this);
    const AccountCall call = co_await prepareAccountCall(account);
    if (!self)
        co_return;
    QString sign;
    QString url;
    std::optional<QString> deviceId;
    if (call.regionCode != kOtpauth && call.signingKey) {
        const RegionEntry &region = call.requireRegion();
        deviceId = call.deviceId;
        // The record's own device identifier is what the service issued for this account; a
        // record without one is signed for the region's.
        const std::optional<QString> signedDevice = account.deviceId ? account.deviceId : deviceId;
        sign = getHmacSHA256(call.accountId + QLatin1Char(':') + signedDevice.value_or(QString()),
                             *call.signingKey);
        url = region.url;
    }
    co_await remoteDataSource.removeAccount(call.accountId, sign, deviceId, url);
    if (!self)
        co_return;
    updateCustomersSettings();
    fetchAccounts();
    setAuthRequest(std::nullopt);
}

} // namespace qv

#include "account_bloc_enrollment.moc"
