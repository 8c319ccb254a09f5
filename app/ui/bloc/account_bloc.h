#pragma once

#include "data/models/account.h"
#include "data/models/account_request.h"
#include "data/source/remote/remote_data_source.h"
#include "utils/support/stream.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class SecureKeyValueStorage;

// One region of the service, as the controller's region table holds it.
struct RegionEntry {
    // Suffix of the storage key of this device's identifier in the region ("deviceId" + tag).
    QString tag;
    // Asset path of the region's flag.
    QString icon;
    // API base URL, "https://<host>/mobileapp".
    QString url;
    // Logo base URL, "https://<host>/img/mobile".
    QString logourl;
    // Stored service accounts of the region, as last counted.
    int num = 0;

    bool operator==(const RegionEntry &other) const = default;
};

// The account controller: screens reach accounts, settings and the service through it. Each
// screen that needs one constructs its own; its streams reach only its own listeners, while the
// storage and the database behind it are shared by all.
//
// Coroutines of this class may outlive the controller (a screen can go away while a call is
// on its way): after each wait they check a QPointer before touching the object again.
class AccountBloc : public QObject {
    Q_OBJECT
public:
    // Reads nothing: neither the storage file nor the database is touched.
    explicit AccountBloc(QObject *parent = nullptr);
    ~AccountBloc() override;

    // Fields in construction order.
    bool multiRegion;
    bool passwordRequired;
    SecureKeyValueStorage &storage;
    RemoteDataSource remoteDataSource;
    Stream<QList<Account>> accountsStream;
    Stream<std::optional<QString>> passwordStream;
    Stream<std::optional<AccountRequest>> authRequestStream;
    // Region code ("ru", "kz", "dev") to its entry.
    QMap<QString, RegionEntry> regions;
    // Region order, most used first once the regions are counted.
    QStringList regionCodes;

    // The account list.
    Stream<QList<Account>> &getAccount() { return accountsStream; }
    // The stored PIN, or none when no PIN is set.
    Stream<std::optional<QString>> &getPassword() { return passwordStream; }
    // The pending sign-in request shown on the list, or none.
    Stream<std::optional<AccountRequest>> &getAuthRequest() { return authRequestStream; }

    // --- PIN and push settings ---

    // Clears the password-required flag; always false.
    QCoro::Task<bool> getPasswordRequired();
    // Reads the stored PIN and publishes it (none too) on the password stream.
    QCoro::Task<std::optional<QString>> getUserPassword();
    // Stores the PIN, then publishes it. A failed write throws and publishes nothing.
    QCoro::Task<void> setUserPassword(QString pin);
    // Removes the PIN, then publishes none.
    QCoro::Task<void> deleteUserPassword();
    // Starts storing "false" under "biometricsPermission"; the write is not waited for.
    void biometricsSetPermission();
    QCoro::Task<std::optional<QString>> getDeviceToken();
    // Stores a new push token and marks it as changed for the next request cycle. No token:
    // false, nothing stored. The writes are started, not waited for.
    QCoro::Task<bool> setDeviceToken(std::optional<QString> token);
    QCoro::Task<std::optional<QString>> getAndroidPushPlatform();
    // Stores the wire text of the push service this app uses ("pushed").
    QCoro::Task<void> setAndroidPushPlatform();

    // --- External one-time-code accounts ---

    // Adds or replaces the account of an otpauth://totp/ link, then reloads the list. A link that
    // cannot be used changes nothing and reports nothing.
    QCoro::Task<void> registerExternalAccount(QString link);
    // Adds or replaces every usable account of a migration payload (the link's data part, still
    // percent-encoded), then reloads the list, also after a failed write.
    QCoro::Task<void> importExternalAccounts(QString payload);
    // The external accounts as migration links of at most 420 characters each; empty when there
    // is nothing to export.
    QCoro::Task<QStringList> exportExternalAccounts();
};

} // namespace qv
