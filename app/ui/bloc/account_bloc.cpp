/*
 * Sets up the controller's region table and keeps the PIN and push settings in the process-wide
 * storage. The PIN calls wait for the storage first and then tell passwordStream, so listeners
 * hear of a new or removed PIN only after the write. Push settings are stored without telling a
 * stream. tellFailure turns a failed change into a changeFailed signal.
 */
#include "ui/bloc/account_bloc.h"

#include "data/models/service_type.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/app_config.h"

#include <QDebug>
#include <QPointer>

namespace qv {

namespace {
const QString kUserPassword = QStringLiteral("userPassword");
const QString kPushClientToken = QStringLiteral("androidPushClientToken");
const QString kPushService = QStringLiteral("androidPushService");

// The tag is separate from the code because "ru" has an empty one: its device id key is plain
// "deviceId", while "kz" gives "deviceIdkz".
RegionEntry regionEntry(const QString &code, const QString &tag, const QString &icon) {
    const QString host = QStringLiteral("https://") + config::regionHost(code);
    return RegionEntry{tag, icon, host + QStringLiteral("/mobileapp"), host + QStringLiteral("/img/mobile"),
                       0};
}
} // namespace

AccountBloc::AccountBloc(QObject *parent)
    : QObject(parent)
    , multiRegion(false)
    , passwordRequired(false)
    , storage(SecureKeyValueStorage::instance())
    , remoteDataSource()
    , accountsStream()
    , passwordStream()
    , authRequestStream()
    , regions{{QStringLiteral("ru"),
               regionEntry(QStringLiteral("ru"), QString(), QStringLiteral("assets/images/ru.png"))},
              {QStringLiteral("kz"), regionEntry(QStringLiteral("kz"), QStringLiteral("kz"),
                                                 QStringLiteral("assets/images/kz.png"))},
              {QStringLiteral("dev"), regionEntry(QStringLiteral("dev"), QStringLiteral("dev"),
                                                  QStringLiteral("assets/images/0.gif"))}}
    , regionCodes{QStringLiteral("ru"), QStringLiteral("kz"), QStringLiteral("dev")} {
    remoteDataSource.storage = &storage;
}

AccountBloc::~AccountBloc() = default;

QCoro::Task<bool> AccountBloc::getPasswordRequired() {
    passwordRequired = false;
    co_return false;
}

QCoro::Task<std::optional<QString>> AccountBloc::getUserPassword() {
    // The controller may go away during the read; the stream is then skipped, but the caller still
    // gets the PIN.
    QPointer<AccountBloc> self(this);
    co_await getPasswordRequired();
    std::optional<QString> pin = co_await storage.read(kUserPassword);
    if (self)
        passwordStream.add(pin);
    co_return pin;
}

QCoro::Task<void> AccountBloc::setUserPassword(QString pin) {
    QPointer<AccountBloc> self(this);
    co_await storage.write(kUserPassword, pin);
    if (self)
        passwordStream.add(pin);
}

QCoro::Task<void> AccountBloc::deleteUserPassword() {
    QPointer<AccountBloc> self(this);
    co_await storage.write(kUserPassword, std::nullopt);
    if (self)
        passwordStream.add(std::nullopt);
}

void AccountBloc::biometricsSetPermission() {
    storage.write(QStringLiteral("biometricsPermission"), QStringLiteral("false"));
}

QCoro::Task<std::optional<QString>> AccountBloc::getDeviceToken() {
    co_return co_await storage.read(kPushClientToken);
}

QCoro::Task<bool> AccountBloc::setDeviceToken(std::optional<QString> token) {
    if (!token)
        co_return false;
    // The storage is process-wide, so it may be used after this controller is gone.
    SecureKeyValueStorage &store = storage;
    // Read the old token before writing the new one, or the comparison below would have nothing to
    // detect. Storing the same token again sets no mark; a first token does, since an empty
    // optional differs from it.
    const std::optional<QString> stored = co_await getDeviceToken();
    store.write(kPushClientToken, token);
    if (stored != token)
        store.write(QStringLiteral("ClientTokenUpdated"), QStringLiteral("true"));
    co_return true;
}

QCoro::Task<std::optional<QString>> AccountBloc::getAndroidPushPlatform() {
    co_return co_await storage.read(kPushService);
}

QCoro::Task<void> AccountBloc::setAndroidPushPlatform() {
    co_await storage.write(kPushService, serviceEnumValues.reverse().at(ServiceTypeEnum::pushedPushService));
}

// The task is taken by value, so this coroutine keeps it alive until it ends. The failure is
// logged even when the controller is gone; only the signal needs it. Exceptions not derived from
// std::exception pass through to whoever awaits this.
QCoro::Task<void> tellFailure(QPointer<AccountBloc> bloc, QCoro::Task<void> change, QString text) {
    try {
        co_await std::move(change);
    } catch (const std::exception &e) {
        qWarning().noquote() << "A change the user asked for failed:" << e.what();
        if (bloc)
            Q_EMIT bloc->changeFailed(text);
    }
}

} // namespace qv
