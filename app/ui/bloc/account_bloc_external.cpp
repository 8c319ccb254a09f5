#include "ui/bloc/account_bloc.h"
#include "ui/bloc/external_summary.h"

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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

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

// The note an unfinished save of external accounts leaves: the mark its rows carry in the
// database and the secrets the accounts had before (null where there was none). The secrets and
// the rows live in two files that cannot change in one step; the note, saved together with the
// new secrets, tells at any later moment which way to finish.
struct PendingSave {
    QString mark;
    SecureKeyValueStorage::Changes previous;
    // Secrets that go once the rows made it (the old name of a renamed account). Builds that do
    // not know them leave them behind: a secret without a row is never shown.
    QStringList retired;
};

QString encodePending(const PendingSave &pending) {
    QJsonObject previous;
    for (const auto &[key, value] : pending.previous)
        previous.insert(key, value ? QJsonValue(*value) : QJsonValue());
    QJsonObject note{{QStringLiteral("mark"), pending.mark}, {QStringLiteral("previous"), previous}};
    if (!pending.retired.isEmpty())
        note.insert(QStringLiteral("retired"), QJsonArray::fromStringList(pending.retired));
    return QString::fromUtf8(QJsonDocument(note).toJson(QJsonDocument::Compact));
}

std::optional<PendingSave> decodePending(const QString &text) {
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue mark = object.value(QStringLiteral("mark"));
    const QJsonValue previous = object.value(QStringLiteral("previous"));
    if (!mark.isString() || !previous.isObject())
        return std::nullopt;
    PendingSave pending{mark.toString(), {}, {}};
    const QJsonObject values = previous.toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().isString())
            pending.previous.append({it.key(), it.value().toString()});
        else if (it.value().isNull())
            pending.previous.append({it.key(), std::nullopt});
        else
            return std::nullopt;
    }
    const QJsonValue retired = object.value(QStringLiteral("retired"));
    if (!retired.isUndefined() && !retired.isArray())
        return std::nullopt;
    for (const QJsonValue &key : retired.toArray()) {
        if (!key.isString())
            return std::nullopt;
        pending.retired.append(key.toString());
    }
    return pending;
}

// Finishes a save that was cut short: the rows made it (their mark is in the database), so the
// new secrets stay; or they did not, so the secrets go back to what they were. Either way each
// account ends whole, as it was or as saved.
QCoro::Task<void> finishPendingSave(SecureKeyValueStorage &store) {
    const std::optional<QString> text = co_await store.readChecked(storage_key::pendingExternalSave);
    if (!text)
        co_return;
    const std::optional<PendingSave> pending = decodePending(*text);
    if (!pending) {
        qWarning("An unreadable note of an unfinished save was dropped");
        SecureKeyValueStorage::Changes drop{{storage_key::pendingExternalSave, std::nullopt}};
        co_await store.writeAll(std::move(drop));
        co_return;
    }
    DatabaseProvider &db = DatabaseProvider::db();
    if (co_await db.hasMark(pending->mark)) {
        SecureKeyValueStorage::Changes drop{{storage_key::pendingExternalSave, std::nullopt}};
        for (const QString &key : pending->retired)
            drop.append({key, std::nullopt});
        co_await store.writeAll(std::move(drop));
    } else {
        SecureKeyValueStorage::Changes undo = pending->previous;
        undo.append({storage_key::pendingExternalSave, std::nullopt});
        co_await store.writeAll(std::move(undo));
        qInfo("An unfinished save of %d external accounts was undone", int(pending->previous.size()));
    }
    try {
        co_await db.removeMark(pending->mark);
    } catch (const std::exception &e) {
        // A mark nobody refers to is only a stray row.
        qWarning() << "Cannot remove a save mark:" << e.what();
    }
}

// Stores checked accounts with one save of the storage file and one database transaction. All
// or nothing, also across a crash: the new secrets are saved together with a note of the old
// ones, the rows with a mark of that note; a failure or the next start finishes the save.
QCoro::Task<void> storeExternalAccounts(SecureKeyValueStorage &store, QList<ExternalAccount> externals) {
    co_await finishPendingSave(store);
    QList<Account> rows;
    SecureKeyValueStorage::Changes secrets;
    PendingSave pending{QUuid::createUuid().toString(QUuid::WithoutBraces), {}, {}};
    rows.reserve(externals.size());
    secrets.reserve(externals.size() + 1);
    QSet<QString> seen;
    for (const ExternalAccount &external : externals) {
        rows.append(externalAccountRow(external));
        const QString accountId = *rows.last().accountId;
        secrets.append({accountId, external.secret});
        if (!seen.contains(accountId)) {
            seen.insert(accountId);
            pending.previous.append({accountId, co_await store.readChecked(accountId)});
        }
    }
    secrets.append({storage_key::pendingExternalSave, encodePending(pending)});
    co_await store.writeAll(std::move(secrets));

    std::exception_ptr failure;
    try {
        co_await DatabaseProvider::db().addAccounts(std::move(rows), pending.mark);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            SecureKeyValueStorage::Changes undo = pending.previous;
            undo.append({storage_key::pendingExternalSave, std::nullopt});
            co_await store.writeAll(std::move(undo));
        } catch (const std::exception &e) {
            // The note stays; the next start puts the secrets back.
            qWarning() << "Cannot undo the secrets of a failed save:" << e.what();
        }
        std::rethrow_exception(failure);
    }
    try {
        co_await finishPendingSave(store);
    } catch (const std::exception &e) {
        // The rows and their secrets are stored; the next start drops the note.
        qWarning() << "Cannot clear the note of a finished save:" << e.what();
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

QCoro::Task<void> AccountBloc::finishInterruptedSave() {
    co_await finishPendingSave(SecureKeyValueStorage::instance());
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
        if (refusal != ExternalRefusal::Unreadable && self) {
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
    co_await finishPendingSave(store);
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

    // The secret under its new name first, with a note of what that name held before; the row
    // then changes in one transaction that carries the note's mark. A kill before the commit
    // leaves the old account (the next start takes the new copy back), one after it the renamed
    // one (the next start drops the old copy).
    PendingSave pending{QUuid::createUuid().toString(QUuid::WithoutBraces), {}, {accountId}};
    pending.previous.append({newId, co_await store.readChecked(newId)});
    SecureKeyValueStorage::Changes changes{{newId, *secret},
                                           {storage_key::pendingExternalSave, encodePending(pending)}};
    co_await store.writeAll(std::move(changes));

    Account renamed = *row;
    renamed.accountId = newId;
    renamed.scope = issuer;
    renamed.identity = name;
    bool done = false;
    std::exception_ptr failure;
    try {
        done = co_await db.renameAccount(accountId, renamed, pending.mark);
    } catch (...) {
        failure = std::current_exception();
    }
    // Committed or not, the note tells which way to finish.
    co_await finishPendingSave(store);
    if (failure)
        std::rethrow_exception(failure);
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

} // namespace qv
