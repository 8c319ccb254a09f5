#pragma once

#include "data/models/account.h"
#include "data/models/account_request.h"
#include "data/source/remote/remote_data_source.h"
#include "ui/bloc/external_summary.h"
#include "utils/account_files/restore_plan.h"
#include "utils/support/stream.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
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

    // --- Account list and regions ---

    // Recounts the regions, then publishes every stored account (nothing once disposed).
    QCoro::Task<void> fetchAccounts();
    // Counts the stored service accounts per region and orders regionCodes by use, most used
    // first (ties keep ru, kz, dev). False when no account is stored.
    QCoro::Task<bool> updateRegions();
    // The account is stored and its main secret is in the storage.
    QCoro::Task<bool> accountExist(QString accountId);
    QCoro::Task<std::optional<Account>> getAccountById(QString accountId);
    // Closes the account list stream; the other streams stay open.
    void dispose();

    // --- Enrollment and key synchronisation ---

    // Enrolls by an enrollment request id, trying the regions in order until one accepts.
    // A network failure ends the walk and reaches the caller.
    QCoro::Task<void> registerAccount(QString requestId);
    // Sends a typed code to the regions in order: the first successful answer, else the last
    // region's answer.
    QCoro::Task<std::optional<RegisterCodeStatusModel>> sendRegisterCode(std::optional<QString> code,
                                                                         std::optional<QString> clientToken);
    // Account id -> status object (with "key" and "deviceId" of its region) of every region in
    // use, or of every region with a device id when nothing is stored.
    QCoro::Task<Json> getAccountsStatus();
    // The stored accounts; when there are none, the accounts of `statusMap` that can be restored
    // with the keys still in the storage. Restored entries are marked "Active" in the map.
    QCoro::Task<QList<Account>> getAccounts(std::shared_ptr<Json> statusMap);
    // Fetches and stores new keys, signed with the current key. False when there is no key or
    // device id, or the service refused.
    QCoro::Task<bool> refreshKeys(Account account);
    // Tells the service that the new keys arrived, signed with the new key.
    QCoro::Task<bool> confirmKeys(Account account);
    // Stores the set as "{a, b}".
    QCoro::Task<bool> setDeadAccounts(QStringList deadAccounts);
    // Unregisters a service account (external ones only lose their row) and deletes its row.
    QCoro::Task<void> deleteAccount(Account account);

    // --- Sign-in requests ---

    // The account's first pending request (also published), the marker with requestId "empty"
    // when there is none to show, or none when the service gave no usable answer.
    QCoro::Task<std::optional<AccountRequest>> getRequests(Account account);
    // Start the signed answer and return without waiting for the service.
    QCoro::Task<void> approveAuthRequest(QString accountId, QString requestId);
    QCoro::Task<void> rejectAuthRequest(QString accountId, QString requestId);
    // Publishes the pending request (or none) for the list's card.
    void setAuthRequest(std::optional<AccountRequest> request);

    // --- Customer branding ---

    // Fetches the customer's settings and logo and applies them when they are new.
    QCoro::Task<void> updateCustomersSettings();

    // --- External one-time-code accounts ---

    // Finishes a save of external accounts that a crash or a failure cut short, so that each
    // account is either as it was or as saved. Throws StorageException when the storage file or
    // the database cannot be read or written; then nothing is changed.
    static QCoro::Task<void> finishInterruptedSave();
    // Adds or replaces the account of an otpauth://totp/ link, then reloads the list. A link that
    // cannot be used changes nothing and reports nothing. A failed save leaves the stored account
    // as it was and throws.
    QCoro::Task<void> registerExternalAccount(QString link);
    // Adds or replaces every usable account of a migration payload (the link's data part, still
    // percent-encoded), then reloads the list, also after a failed write.
    QCoro::Task<void> importExternalAccounts(QString payload);
    // The external accounts as migration links of at most 420 characters each; empty when there
    // is nothing to export.
    QCoro::Task<QStringList> exportExternalAccounts();

    // --- Backup files and files of other authenticators ---

    // The external accounts with their secrets, in list order; `leftOut` counts those whose
    // secret is not in the storage (they cannot be backed up).
    struct BackupContents {
        QList<ExternalAccount> accounts;
        int leftOut = 0;
    };
    static QCoro::Task<BackupContents> backupContents();
    // What restoring `file` would do now.
    static QCoro::Task<RestorePlan> planFileRestore(AccountsFile file);
    // Stores what the plan for `file` adds, planned again against the accounts stored at this
    // moment, in one save of the same kind as an import (a crash leaves the accounts as they were
    // or as restored), then reloads the list. Returns the plan carried out. A failed save
    // changes nothing and throws.
    QCoro::Task<RestorePlan> restoreFromFile(AccountsFile file);
    // Reading and writing files derives a key from a password (scrypt): it runs on a thread of
    // its own so that the screen goes on drawing meanwhile.
    static QCoro::Task<AccountsFileResult> readAccountsFileAside(QByteArray bytes,
                                                                 std::optional<QString> password);
    static QCoro::Task<QByteArray> writeBackupAside(QList<ExternalAccount> accounts, QString password);
    // The one save of external accounts that imports use (all or nothing, also across a crash).
    static QCoro::Task<void> saveExternalAccounts(QList<ExternalAccount> externals);

    // --- Organising external accounts: renaming, order, sort (account_bloc_organise.cpp) ---

    enum class RenameResult {
        Renamed, // done (also when the label did not change)
        Taken,   // another account has that issuer and name; nothing changed
        Missing, // no external account with that id, or its secret is gone
        Invalid, // issuer and name both empty
    };
    // Gives an external account a new issuer and name (its id follows), keeping its secret,
    // parameters and place, then reloads the list. Safe across a crash as a save is: the account
    // ends under its old label or its new one, whole. A failed write throws, nothing changed.
    QCoro::Task<RenameResult> renameExternalAccount(QString accountId, QString issuer, QString name);
    // The user's order of the external accounts (ids, first first) and its change.
    QCoro::Task<QStringList> externalOrder();
    QCoro::Task<void> setExternalOrder(QStringList accountIds);
    // The sort choice of the list ("added", "issuer", "name"; "added" when none is stored).
    QCoro::Task<QString> accountSortChoice();
    QCoro::Task<void> setAccountSortChoice(QString sort);
    // Whether the list shows the codes of the external accounts in their rows (off when unset).
    QCoro::Task<bool> codesInList();
    QCoro::Task<void> setCodesInList(bool shown);

Q_SIGNALS:
    // An add or import of external accounts ended (also when nothing could be added): what it
    // stored and what it left out, for the user to hear (summaryText).
    void externalAccountsAdded(qv::ExternalAddSummary summary);
    // The order, sort or code setting of the list changed through this controller.
    void listArrangementChanged();
    // A change the user asked for (an account added, imported or deleted) did not happen.
    // `text` is the key of the message that tells it.
    void changeFailed(QString text);

private:
    // What a call naming an account needs, read as the signed calls prepare it.
    struct AccountCall {
        QString accountId;
        // "ru" for a record without one.
        QString regionCode;
        std::optional<RegionEntry> region;
        std::optional<QString> signingKey;
        std::optional<QString> deviceId;
        // Throws Error when the region code names no region.
        const RegionEntry &requireRegion() const;
        // Throws Error unless the region exists and the signing key and device id were found.
        const RegionEntry &requireComplete() const;
        // Signature of accountId ":" deviceId with the signing key.
        QString accountSignature() const;
    };
    // Throws Error for an account without accountId.
    QCoro::Task<AccountCall> prepareAccountCall(Account account);
    QCoro::Task<bool> renewKeys(Account account);
    QCoro::Task<void> answerAuthRequest(QString accountId, QString requestId, QString action);

    // The steps of updateCustomersSettings.
    struct CustomerSettings {
        // The region they come from, or the last one asked.
        QString region = QStringLiteral("ru");
        // With the customer's branding; none when no region has any.
        std::optional<Json> settings;
        // The customer's own region did not answer: nothing changes this time.
        bool unanswered = false;
    };
    QCoro::Task<std::optional<Json>> askCustomerSettings(RegionEntry region, std::optional<QString> scope);
    QCoro::Task<CustomerSettings> findCustomerSettings(QStringList codes, QMap<QString, RegionEntry> table);
    QCoro::Task<void> applyCustomerSettings(Json settings, QString region, QMap<QString, RegionEntry> table);
};

// Waits for a change the user asked for and tells its failure through `bloc`'s changeFailed.
// Callers that do not wait themselves start it instead of the change: a lost account must not
// go unnoticed just because nobody waited.
QCoro::Task<void> tellFailure(QPointer<AccountBloc> bloc, QCoro::Task<void> change, QString text);

} // namespace qv
