#include "data/database/database.h"

#include "data/database/create_table.h"
#include "data/database/save_marks.h"
#include "data/database/transaction.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "utils/storage/data_lock.h"
#include "utils/storage/secure_keyvalue_storage.h"
#include "utils/support/errors.h"

namespace qv {

namespace {
constexpr const char *kMarks = "save_marks";
const QString kInsert =
    QStringLiteral("INSERT OR REPLACE INTO accounts (accountId, identity, scope, \"key\", "
                   "deviceId, creationDate) VALUES (?, ?, ?, ?, ?, ?)");

QVariantList rowValues(const Account &account) {
    const QVariantMap map = account.toMap();
    return {map.value(QStringLiteral("accountId")), map.value(QStringLiteral("identity")),
            map.value(QStringLiteral("scope")),     map.value(QStringLiteral("key")),
            map.value(QStringLiteral("deviceId")),  map.value(QStringLiteral("creationDate"))};
}
} // namespace

void recordSaveMark(sqlite::Database &db, const QString &mark) {
    // A table of its own: builds that do not know it read the accounts as before.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (mark TEXT PRIMARY KEY)").arg(kMarks));
    db.execute(QStringLiteral("INSERT OR REPLACE INTO %1 (mark) VALUES (?)").arg(kMarks), {mark});
}

DatabaseProvider &DatabaseProvider::db() {
    static DatabaseProvider provider(sqlite::databasesPath() + QLatin1Char('/') +
                                     QString::fromLatin1(databaseFileName));
    return provider;
}

DatabaseProvider::DatabaseProvider(QString filePath)
    : m_filePath(std::move(filePath)) {}

DatabaseProvider::~DatabaseProvider() = default;

// The open runs without suspending, so callers arriving meanwhile cannot start a second one.
QCoro::Task<sqlite::Database *> DatabaseProvider::database() {
    if (const std::optional<QString> reason = DataLock::keptOff())
        throw StorageException(reason->toStdString());
    if (!m_database) {
        std::shared_ptr<sqlite::Database> opened =
            sqlite::Database::open(m_filePath, databaseVersion, [](sqlite::Database &db, int) {
                for (const auto &table : createTables())
                    db.execute(table.second);
            });
        // Refused before any row is read; the connection closes with `opened`, the file as it was.
        if (const int version = opened->userVersion(); version > databaseVersion)
            throw NewerLayoutException("the database " + m_filePath.toStdString() +
                                       " was written by a newer version of the app (database version " +
                                       std::to_string(version) + "; this version knows up to " +
                                       std::to_string(databaseVersion) + ")");
        m_database = std::move(opened);
    }
    co_return m_database.get();
}

QCoro::Task<QList<Account>> DatabaseProvider::getAccounts(std::optional<QString> key) {
    sqlite::Database *db = co_await database();
    const QList<QVariantMap> rows =
        key ? db->query(QStringLiteral("SELECT * FROM accounts WHERE \"key\" = ?"), {*key})
            : db->query(QStringLiteral("SELECT * FROM accounts"));
    QList<Account> accounts;
    accounts.reserve(rows.size());
    for (const QVariantMap &row : rows)
        accounts.append(Account::fromDB(row));
    co_return accounts;
}

QCoro::Task<std::optional<Account>> DatabaseProvider::getAccount(QString accountId) {
    sqlite::Database *db = co_await database();
    const QList<QVariantMap> rows =
        db->query(QStringLiteral("SELECT * FROM accounts WHERE accountId = ? LIMIT 1"), {accountId});
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return Account::fromDB(rows.first());
}

QCoro::Task<bool> DatabaseProvider::accountExist(QString accountId) {
    sqlite::Database *db = co_await database();
    const QList<QVariantMap> rows =
        db->query(QStringLiteral("SELECT 1 FROM accounts WHERE accountId = ? LIMIT 1"), {accountId});
    co_return !rows.isEmpty();
}

QCoro::Task<qint64> DatabaseProvider::addAccount(Account account) {
    sqlite::Database *db = co_await database();
    co_return db->insert(kInsert, rowValues(account));
}

QCoro::Task<QList<qint64>> DatabaseProvider::addAccounts(QList<Account> accounts,
                                                         std::optional<QString> mark) {
    sqlite::Database *db = co_await database();
    QList<qint64> ids;
    ids.reserve(accounts.size());
    // One commit instead of one per row: each commit waits for the disk.
    inTransaction(*db, [&] {
        for (const Account &account : accounts)
            ids.append(db->insert(kInsert, rowValues(account)));
        if (mark)
            recordSaveMark(*db, *mark);
        return true;
    });
    co_return ids;
}

namespace {
bool hasMarksTable(sqlite::Database &db) {
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                     {QString::fromLatin1(kMarks)})
                .isEmpty();
}
} // namespace

QCoro::Task<bool> DatabaseProvider::hasMark(QString mark) {
    sqlite::Database *db = co_await database();
    co_return hasMarksTable(*db) &&
        !db->query(QStringLiteral("SELECT 1 FROM %1 WHERE mark = ?").arg(kMarks), {mark}).isEmpty();
}

QCoro::Task<void> DatabaseProvider::removeMark(QString mark) {
    sqlite::Database *db = co_await database();
    if (hasMarksTable(*db))
        db->execute(QStringLiteral("DELETE FROM %1 WHERE mark = ?").arg(kMarks), {mark});
}

QCoro::Task<void> DatabaseProvider::deleteAccount(QString accountId) {
    sqlite::Database *db = co_await database();
    db->execute(QStringLiteral("DELETE FROM accounts WHERE accountId = ?"), {accountId});
}

} // namespace qv
