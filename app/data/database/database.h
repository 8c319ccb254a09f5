#pragma once

#include "data/models/account.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace qv {

namespace sqlite {
class Database;
}

// The accounts database: one SQLite file, table `accounts`, schema version 1. The only code
// that touches the file. Opened on first use and kept open for the life of the provider.
class DatabaseProvider {
public:
    // The process-wide provider over QuorvantDatabase.db in the platform's databases folder.
    static DatabaseProvider &db();

    // A provider over its own file (tests, tools). Nothing is opened until the first operation.
    explicit DatabaseProvider(QString filePath);
    ~DatabaseProvider();
    DatabaseProvider(const DatabaseProvider &) = delete;
    DatabaseProvider &operator=(const DatabaseProvider &) = delete;

    QString filePath() const { return m_filePath; }

    // The open database; the first call opens (and on a new file creates) it, callers arriving
    // meanwhile share that open. Throws StorageException when the file cannot be opened.
    QCoro::Task<sqlite::Database *> database();

    // Every row in SQLite's natural order; with `key`, only the rows whose key equals it.
    QCoro::Task<QList<Account>> getAccounts(std::optional<QString> key = {});
    QCoro::Task<std::optional<Account>> getAccount(QString accountId);
    QCoro::Task<bool> accountExist(QString accountId);
    // Inserts, replacing the row with the same accountId (the replacement gets a new id).
    // Returns the new row id.
    QCoro::Task<qint64> addAccount(Account account);
    // addAccount for each account in order, in one transaction: all rows or none. Returns the new
    // row ids in the same order. With `mark`, the same transaction records it (see hasMark), so
    // that a save that spans the storage file too can tell afterwards whether the rows made it.
    QCoro::Task<QList<qint64>> addAccounts(QList<Account> accounts, std::optional<QString> mark = {});
    // Whether addAccounts committed the rows that carried `mark`.
    QCoro::Task<bool> hasMark(QString mark);
    QCoro::Task<void> removeMark(QString mark);
    QCoro::Task<void> deleteAccount(QString accountId);

    // --- Order and renaming of accounts (account_order.cpp) ---

    // Gives the row of `oldId` the identity of `renamed` (its accountId, scope, identity) in one
    // transaction that also records `mark` (see hasMark): the row keeps its place and its other
    // fields, and its place in the user's order follows it. False, nothing changed, when there is
    // no row `oldId` or a row with the new accountId already exists.
    QCoro::Task<bool> renameAccount(QString oldId, Account renamed, QString mark);
    // The user's order of accounts (accountIds, first first); empty when never set. Kept in a
    // table of its own, so builds that do not know it read the accounts as before.
    QCoro::Task<QStringList> accountOrder();
    QCoro::Task<void> setAccountOrder(QStringList accountIds);

private:
    QString m_filePath;
    std::shared_ptr<sqlite::Database> m_database;
};

} // namespace qv
