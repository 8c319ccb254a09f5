#include "ui/bloc/account_bloc.h"

#include "data/database/database.h"
#include "utils/otpauth_migration/external_account.h"
#include "utils/otpauth_migration/otpauth_migration.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/base32.h"
#include "utils/support/clock.h"
#include "utils/support/errors.h"
#include "utils/support/otp_generator.h"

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

// Stores one checked account: its secret first, then its row. The row replaces any account with
// the same issuer and name in one statement, so a failure on the way never leaves the old
// account without its row.
QCoro::Task<void> storeExternalAccount(SecureKeyValueStorage &store, ExternalAccount external) {
    const Account account = externalAccountRow(external);
    co_await store.write(*account.accountId, external.secret);
    co_await DatabaseProvider::db().addAccount(account);
}

// Stores checked accounts as storeExternalAccount does one by one, with one save of the storage
// file and one database transaction, each of which waits for the disk. All or nothing: when the
// rows cannot be added, the secrets are put back as they were.
QCoro::Task<void> storeExternalAccounts(SecureKeyValueStorage &store, QList<ExternalAccount> externals) {
    QList<Account> rows;
    SecureKeyValueStorage::Changes secrets;
    rows.reserve(externals.size());
    secrets.reserve(externals.size());
    for (const ExternalAccount &external : externals) {
        rows.append(externalAccountRow(external));
        secrets.append({*rows.last().accountId, external.secret});
    }
    const SecureKeyValueStorage::Changes previous = co_await store.writeAll(std::move(secrets));
    std::exception_ptr failure;
    try {
        co_await DatabaseProvider::db().addAccounts(std::move(rows));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            co_await store.writeAll(previous);
        } catch (...) {
            // The new secrets stay: an existing account keeps its row and reads the payload's
            // secret; new ones have a secret without a row, which nothing lists.
        }
        std::rethrow_exception(failure);
    }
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

QCoro::Task<void> AccountBloc::registerExternalAccount(QString link) {
    QPointer<AccountBloc> self(this);
    SecureKeyValueStorage &store = storage;
    const auto external = readOtpauthLink(link);
    if (!external)
        co_return;
    co_await storeExternalAccount(store, *external);
    if (self)
        co_await fetchAccounts();
}

QCoro::Task<void> AccountBloc::importExternalAccounts(QString payload) {
    QPointer<AccountBloc> self(this);
    SecureKeyValueStorage &store = storage;
    std::exception_ptr failure;
    // The import goes on when the controller goes away meanwhile: a half-imported payload would
    // leave the user guessing which accounts made it.
    try {
        QList<ExternalAccount> usable;
        for (const MigrationEntry &entry : OtpAuthMigration().decode(payload)) {
            if (auto external = readMigrationEntry(entry))
                usable.append(std::move(*external));
        }
        if (!usable.isEmpty())
            co_await storeExternalAccounts(store, std::move(usable));
    } catch (...) {
        failure = std::current_exception();
    }
    // The list is published after a failure too: it shows what the store holds.
    if (self)
        co_await fetchAccounts();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QStringList> AccountBloc::exportExternalAccounts() {
    SecureKeyValueStorage &store = storage;
    const QList<Account> accounts =
        co_await DatabaseProvider::db().getAccounts(QStringView(kExternalAccountKey).toString());
    const OtpAuthMigration codec;
    QList<std::optional<MigrationEntry>> entries;
    entries.reserve(accounts.size());
    for (const Account &account : accounts) {
        std::optional<QString> secret;
        if (account.accountId)
            secret = co_await store.read(*account.accountId);
        auto entry = exportEntry(account, secret);
        // An account too long for a link of its own fits no link: it is left out, so that it
        // neither opens every following pass nor cuts a run short.
        if (entry && codec.encode({*entry}).size() > kMaxExportLinkLength)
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
                const QString link = codec.encode(batch);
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

} // namespace qv
