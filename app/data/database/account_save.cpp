#include "data/database/account_save.h"

#include "data/database/database.h"
#include "utils/storage/storage_keys.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <exception>

namespace qv::account_save {

namespace {

// The note an unfinished save leaves: the mark its rows carry in the database and the values the
// secrets had before (null where there was none).
struct PendingSave {
    QString mark;
    SecureKeyValueStorage::Changes previous;
    // Secrets that go once the rows made it (the old id of a renamed account). Builds that do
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

} // namespace

// The rows made it (their mark is in the database), so the new secrets stay; or they did not,
// so the secrets go back to what they were.
QCoro::Task<void> finishInterrupted(SecureKeyValueStorage &store, DatabaseProvider &db) {
    const std::optional<QString> text = co_await store.readChecked(storage_key::pendingAccountSave);
    if (!text)
        co_return;
    const std::optional<PendingSave> pending = decodePending(*text);
    if (!pending) {
        qWarning("An unreadable note of an unfinished save was dropped");
        SecureKeyValueStorage::Changes drop{{storage_key::pendingAccountSave, std::nullopt}};
        co_await store.writeAll(std::move(drop));
        co_return;
    }
    if (co_await db.hasMark(pending->mark)) {
        SecureKeyValueStorage::Changes drop{{storage_key::pendingAccountSave, std::nullopt}};
        for (const QString &key : pending->retired)
            drop.append({key, std::nullopt});
        co_await store.writeAll(std::move(drop));
    } else {
        SecureKeyValueStorage::Changes undo = pending->previous;
        undo.append({storage_key::pendingAccountSave, std::nullopt});
        co_await store.writeAll(std::move(undo));
        qInfo("An unfinished save of %d secrets was undone", int(pending->previous.size()));
    }
    try {
        co_await db.removeMark(pending->mark);
    } catch (const std::exception &e) {
        // A mark nobody refers to is only a stray row.
        qWarning() << "Cannot remove a save mark:" << e.what();
    }
}

QCoro::Task<void> save(SecureKeyValueStorage &store, DatabaseProvider &db, QList<Account> rows,
                       SecureKeyValueStorage::Changes secrets) {
    co_await finishInterrupted(store, db);
    PendingSave pending{QUuid::createUuid().toString(QUuid::WithoutBraces), {}, {}};
    QSet<QString> seen;
    for (const auto &change : secrets) {
        if (seen.contains(change.first))
            continue;
        seen.insert(change.first);
        pending.previous.append({change.first, co_await store.readChecked(change.first)});
    }
    secrets.append({storage_key::pendingAccountSave, encodePending(pending)});
    co_await store.writeAll(std::move(secrets));

    std::exception_ptr failure;
    try {
        co_await db.addAccounts(std::move(rows), pending.mark);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            SecureKeyValueStorage::Changes undo = pending.previous;
            undo.append({storage_key::pendingAccountSave, std::nullopt});
            co_await store.writeAll(std::move(undo));
        } catch (const std::exception &e) {
            // The note stays; the next start puts the secrets back.
            qWarning() << "Cannot undo the secrets of a failed save:" << e.what();
        }
        std::rethrow_exception(failure);
    }
    try {
        co_await finishInterrupted(store, db);
    } catch (const std::exception &e) {
        // The rows and their secrets are stored; the next start drops the note.
        qWarning() << "Cannot clear the note of a finished save:" << e.what();
    }
}

// The secret under its new id first, with a note of what that id held before; the row then
// changes in one transaction that carries the note's mark. A kill before the commit leaves the
// old account (finishing takes the new copy back), one after it the renamed one (finishing drops
// the old copy).
QCoro::Task<bool> rename(SecureKeyValueStorage &store, DatabaseProvider &db, QString oldId, Account renamed,
                         QString secret) {
    co_await finishInterrupted(store, db);
    const QString newId = renamed.accountId.value_or(QString());
    PendingSave pending{QUuid::createUuid().toString(QUuid::WithoutBraces), {}, {oldId}};
    pending.previous.append({newId, co_await store.readChecked(newId)});
    SecureKeyValueStorage::Changes changes{{newId, secret},
                                           {storage_key::pendingAccountSave, encodePending(pending)}};
    co_await store.writeAll(std::move(changes));

    bool done = false;
    std::exception_ptr failure;
    try {
        done = co_await db.renameAccount(oldId, std::move(renamed), pending.mark);
    } catch (...) {
        failure = std::current_exception();
    }
    // Committed or not, the note tells which way to finish.
    co_await finishInterrupted(store, db);
    if (failure)
        std::rethrow_exception(failure);
    co_return done;
}

} // namespace qv::account_save
