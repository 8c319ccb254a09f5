// The user's order of the accounts and the renaming of a row, beside the accounts table: the
// order lives in a table of its own, so an older build reading the same file sees the accounts as
// it always did.
#include "data/database/database.h"
#include "data/database/save_marks.h"
#include "data/database/transaction.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "utils/support/errors.h"

namespace qv {

namespace {

const QString kOrderTable = QStringLiteral("account_order");

bool hasOrderTable(sqlite::Database &db) {
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                     {kOrderTable})
                .isEmpty();
}

void createOrderTable(sqlite::Database &db) {
    db.execute(QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS %1 (accountId TEXT PRIMARY KEY, position INTEGER NOT NULL)")
                   .arg(kOrderTable));
}

} // namespace

QCoro::Task<bool> DatabaseProvider::renameAccount(QString oldId, Account renamed, QString mark) {
    sqlite::Database *db = co_await database();
    const QString newId = renamed.accountId.value_or(QString());
    co_return inTransaction(*db, [&] {
        const QList<QVariantMap> rows =
            db->query(QStringLiteral("SELECT * FROM accounts WHERE accountId = ? LIMIT 1"), {oldId});
        if (rows.isEmpty() || newId.isEmpty() ||
            !db->query(QStringLiteral("SELECT 1 FROM accounts WHERE accountId = ? LIMIT 1"), {newId})
                 .isEmpty())
            return false;
        // The same row id: the account keeps its place among the accounts as added.
        db->execute(
            QStringLiteral("UPDATE accounts SET accountId = ?, scope = ?, identity = ? WHERE accountId = ?"),
            {newId, renamed.scope.value_or(QString()), renamed.identity.value_or(QString()), oldId});
        if (hasOrderTable(*db))
            db->execute(QStringLiteral("UPDATE %1 SET accountId = ? WHERE accountId = ?").arg(kOrderTable),
                        {newId, oldId});
        recordSaveMark(*db, mark);
        return true;
    });
}

QCoro::Task<QStringList> DatabaseProvider::accountOrder() {
    sqlite::Database *db = co_await database();
    QStringList ids;
    if (!hasOrderTable(*db))
        co_return ids;
    for (const QVariantMap &row :
         db->query(QStringLiteral("SELECT accountId FROM %1 ORDER BY position").arg(kOrderTable)))
        ids.append(row.value(QStringLiteral("accountId")).toString());
    co_return ids;
}

QCoro::Task<void> DatabaseProvider::setAccountOrder(QStringList accountIds) {
    sqlite::Database *db = co_await database();
    inTransaction(*db, [&] {
        createOrderTable(*db);
        db->execute(QStringLiteral("DELETE FROM %1").arg(kOrderTable));
        for (int i = 0; i < accountIds.size(); ++i)
            db->execute(QStringLiteral("INSERT OR REPLACE INTO %1 (accountId, position) VALUES (?, ?)")
                            .arg(kOrderTable),
                        {accountIds.at(i), i});
        return true;
    });
}

} // namespace qv
