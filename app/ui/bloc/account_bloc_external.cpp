#include "ui/bloc/account_bloc.h"
#include "ui/bloc/external_summary.h"

#include "data/database/account_save.h"
#include "data/database/database.h"
#include "late/codecs.h"
#include "utils/otpauth_migration/external_account.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/storage/storage_keys.h"
#include "utils/support/base32.h"
#include "utils/support/clock.h"
#include "utils/support/errors.h"
#include "utils/support/otp_generator.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace qv {

namespace {

// A migration link is read by QR scanners of other apps; beyond this length the code gets too
// dense to scan reliably from a phone screen.
constexpr int kMaxExportLinkLength = 420;

Account externalAccountRow(const ExternalAccount &external) {
    Account account;
    account.accountId = external.accountId();
    account.identity = external.name;
    account.scope = external.issuer;
    account.key = QStringView(kExternalAccountKey).toString();
    account.deviceId = external.parameters;
    account.creationDate = clock::now();
    return account;
}

// Stores checked accounts with one save of the storage file and one database transaction: all or
// nothing, also across a crash.
QCoro::Task<void> storeExternalAccounts(SecureKeyValueStorage &store, QList<ExternalAccount> externals) {
    QList<Account> rows;
    SecureKeyValueStorage::Changes secrets;
    rows.reserve(externals.size());
    secrets.reserve(externals.size() + 1);
    for (const ExternalAccount &external : externals) {
        rows.append(externalAccountRow(external));
        secrets.append({*rows.last().accountId, external.secret});
    }
    co_await account_save::save(store, DatabaseProvider::db(), std::move(rows), std::move(secrets));
}

// The entry an account is exported as, or nullopt when it cannot be exported: no secret stored,
// a secret that is not Base32, or a parameter text that is not algorithm:digits:period with
// decimal digits and period.
std::optional<MigrationEntry> exportEntry(const Account &account, const std::optional<QString> &secret) {
    if (!secret)
        return std::nullopt;
    try {
        base32Decode(*secret);
    } catch (const FormatException &) {
        return std::nullopt;
    }
    const QStringList parts = account.deviceId.value_or(QStringLiteral("sha1:6:30")).split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto digits = parseDecimalInteger(parts.at(1));
    const auto period = parseDecimalInteger(parts.at(2));
    if (!digits || !period)
        return std::nullopt;
    return MigrationEntry{secret->toUpper(),
                          account.identity.value_or(QString()),
                          account.scope.value_or(QString()),
                          parts.at(0),
                          *digits,
                          *period};
}

} // namespace

QCoro::Task<void> AccountBloc::finishInterruptedSave() {
    co_await account_save::finishInterrupted(SecureKeyValueStorage::instance(), DatabaseProvider::db());
}

QCoro::Task<void> AccountBloc::registerExternalAccount(QString link) {
    QPointer<AccountBloc> self(this);
    SecureKeyValueStorage &store = storage;
    ExternalRefusal refusal{};
    const auto external = readOtpauthLink(link, &refusal);
    if (!external) {
        // A code whose secret is broken looks like any other: the user must hear that nothing
        // was added before the code is thrown away.
        if (refusal == ExternalRefusal::BadSecret && self)
            Q_EMIT changeFailed(QStringLiteral("main.account.bad_secret"));
        // The bad secret has its own message above; a summary would only replace it.
        if (refusal != ExternalRefusal::Unreadable && refusal != ExternalRefusal::BadSecret && self) {
            ExternalAddSummary summary;
            summary.skipped.append({QString(), refusal});
            Q_EMIT externalAccountsAdded(summary);
        }
        co_return;
    }
    QList<ExternalAccount> one{*external};
    co_await storeExternalAccounts(store, std::move(one));
    if (self)
        co_await fetchAccounts();
    if (self) {
        ExternalAddSummary summary;
        summary.added = 1;
        summary.firstAccountId = external->accountId();
        Q_EMIT externalAccountsAdded(summary);
    }
}

QCoro::Task<void> AccountBloc::importExternalAccounts(QString payload) {
    QPointer<AccountBloc> self(this);
    SecureKeyValueStorage &store = storage;
    std::exception_ptr failure;
    bool refused = false;
    ExternalAddSummary summary;
    // The import goes on when the controller goes away meanwhile: a half-imported payload would
    // leave the user guessing which accounts made it.
    try {
        QList<ExternalAccount> usable;
        QSet<QString> ids;
        for (const MigrationEntry &entry : codecs().decodeMigration(payload)) {
            ExternalRefusal reason{};
            if (auto external = readMigrationEntry(entry, &reason)) {
                ids.insert(external->accountId());
                usable.append(std::move(*external));
            } else {
                refused = true;
                summary.skipped.append({externalLabel(entry.issuer, entry.name), reason});
            }
        }
        if (!usable.isEmpty()) {
            const QString first = usable.first().accountId();
            co_await storeExternalAccounts(store, std::move(usable));
            // The same account twice in one payload is stored once.
            summary.added = int(ids.size());
            summary.firstAccountId = first;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The list is published after a failure too: it shows what the store holds.
    if (self)
        co_await fetchAccounts();
    if (failure)
        std::rethrow_exception(failure);
    // The good entries are in; the others are named so the user keeps the code they came from.
    if (refused && self)
        Q_EMIT changeFailed(QStringLiteral("main.account.import_skipped"));
    if (self)
        Q_EMIT externalAccountsAdded(summary);
}

QCoro::Task<AccountBloc::RenameResult> AccountBloc::renameExternalAccount(QString accountId, QString issuer,
                                                                          QString name) {
    QPointer<AccountBloc> self(this);
    SecureKeyValueStorage &store = storage;
    DatabaseProvider &db = DatabaseProvider::db();
    issuer = issuer.trimmed();
    name = name.trimmed();
    if (issuer.isEmpty() && name.isEmpty())
        co_return RenameResult::Invalid;
    co_await account_save::finishInterrupted(store, db);
    const std::optional<Account> row = co_await db.getAccount(accountId);
    if (!row || !isExternalAccount(row->key))
        co_return RenameResult::Missing;
    const QString newId = ExternalAccount{issuer, name, {}, {}}.accountId();
    if (newId == accountId)
        co_return RenameResult::Renamed;
    if (co_await db.accountExist(newId))
        co_return RenameResult::Taken;
    const std::optional<QString> secret = co_await store.readChecked(accountId);
    if (!secret)
        co_return RenameResult::Missing;

    Account renamed = *row;
    renamed.accountId = newId;
    renamed.scope = issuer;
    renamed.identity = name;
    const bool done = co_await account_save::rename(store, db, accountId, std::move(renamed), *secret);
    if (self)
        co_await fetchAccounts();
    co_return done ? RenameResult::Renamed : RenameResult::Taken;
}

QCoro::Task<QStringList> AccountBloc::exportExternalAccounts() {
    // Loaded first: when the codecs library cannot be loaded, nothing has been read for nothing.
    const CodecTable &codec = codecs();
    SecureKeyValueStorage &store = storage;
    const QList<Account> accounts =
        co_await DatabaseProvider::db().getAccounts(QStringView(kExternalAccountKey).toString());
    QList<std::optional<MigrationEntry>> entries;
    entries.reserve(accounts.size());
    for (const Account &account : accounts) {
        std::optional<QString> secret;
        if (account.accountId)
            secret = co_await store.read(*account.accountId);
        auto entry = exportEntry(account, secret);
        // An account too long for a link of its own fits no link: it is left out, so that it
        // neither opens every following pass nor cuts a run short.
        if (entry && codec.encodeMigration({*entry}).size() > kMaxExportLinkLength)
            entry.reset();
        entries.append(std::move(entry));
    }

    // Each link holds the longest run of consecutive exportable accounts that stays within the
    // length limit; accounts that cannot be exported are passed over.
    QStringList links;
    qsizetype start = 0;
    while (start < entries.size()) {
        QList<MigrationEntry> batch;
        QString lastLink;
        qsizetype taken = 0;
        for (qsizetype i = start; i < entries.size(); ++i) {
            if (entries[i]) {
                batch.append(*entries[i]);
                const QString link = codec.encodeMigration(batch);
                if (link.size() > kMaxExportLinkLength)
                    break; // this account opens the next link
                lastLink = link;
            }
            ++taken;
        }
        if (!lastLink.isEmpty())
            links.append(lastLink);
        start += taken;
    }
    co_return links;
}

QCoro::Task<void> AccountBloc::saveExternalAccounts(QList<ExternalAccount> externals) {
    co_await storeExternalAccounts(SecureKeyValueStorage::instance(), std::move(externals));
}

} // namespace qv
