#include "data/database/activity_log.h"

#include "data/database/database.h"
#include "data/database/transaction.h"
#include "platform/plugins/sqlite/sqlite_database.h"
#include "utils/support/clock.h"
#include "utils/support/errors.h"

namespace qv {

namespace {

// Made on first use, in one transaction: a table, its index by time, and the trigger that takes
// an account's entries along when its row goes. A replaced account row (INSERT OR REPLACE) does
// not fire it, so re-enrolling keeps the history.
const QString kCreate[] = {
    QStringLiteral("CREATE TABLE IF NOT EXISTS sign_in_activity ("
                   "accountId TEXT NOT NULL, "
                   "requestId TEXT NOT NULL, "
                   "arrived INTEGER NOT NULL, "
                   "expires INTEGER, "
                   "identity TEXT, "
                   "scope TEXT, "
                   "service TEXT, "
                   "message TEXT, "
                   "source TEXT NOT NULL DEFAULT '', "
                   "locked INTEGER NOT NULL DEFAULT 0, "
                   "burst INTEGER NOT NULL DEFAULT 0, "
                   "outcome TEXT NOT NULL DEFAULT 'open', "
                   "ended INTEGER, "
                   "PRIMARY KEY (accountId, requestId))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS sign_in_activity_arrived ON sign_in_activity (arrived)"),
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS sign_in_activity_account_gone AFTER DELETE ON accounts "
                   "BEGIN DELETE FROM sign_in_activity WHERE accountId = OLD.accountId; END"),
};

const QString kColumns = QStringLiteral("accountId, requestId, arrived, expires, identity, scope, service, "
                                        "message, source, locked, burst, outcome, ended");

void createTable(sqlite::Database &db) {
    for (const QString &statement : kCreate)
        db.execute(statement);
}

bool hasTable(sqlite::Database &db) {
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                                    "'sign_in_activity'"))
                .isEmpty();
}

QVariant text(const std::optional<QString> &value, int maxChars) {
    return value ? QVariant(value->left(maxChars)) : QVariant();
}

QVariant number(const std::optional<qint64> &value) {
    return value ? QVariant(qlonglong(*value)) : QVariant();
}

std::optional<QString> textOf(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> numberOf(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

ActivityEntry entryOf(const QVariantMap &row, qint64 nowMs) {
    ActivityEntry entry;
    entry.accountId = row.value(QStringLiteral("accountId")).toString();
    entry.requestId = row.value(QStringLiteral("requestId")).toString();
    entry.arrivedMs = row.value(QStringLiteral("arrived")).toLongLong();
    entry.expiresMs = numberOf(row.value(QStringLiteral("expires")));
    entry.identity = textOf(row.value(QStringLiteral("identity")));
    entry.scope = textOf(row.value(QStringLiteral("scope")));
    entry.service = textOf(row.value(QStringLiteral("service")));
    entry.message = textOf(row.value(QStringLiteral("message")));
    entry.source = row.value(QStringLiteral("source")).toString();
    entry.whileLocked = row.value(QStringLiteral("locked")).toLongLong() != 0;
    entry.inBurst = row.value(QStringLiteral("burst")).toLongLong() != 0;
    entry.outcome = activityOutcomeFromName(row.value(QStringLiteral("outcome")).toString());
    entry.endedMs = numberOf(row.value(QStringLiteral("ended")));
    // An entry left open by a process that ended (or a timer that never fired) is over once its
    // time is.
    if (entry.outcome == ActivityOutcome::Open && entry.expiresMs && *entry.expiresMs <= nowMs) {
        entry.outcome = ActivityOutcome::Expired;
        entry.endedMs = entry.expiresMs;
    }
    return entry;
}

} // namespace

QString activityOutcomeName(ActivityOutcome outcome) {
    switch (outcome) {
    case ActivityOutcome::Approved:
        return QStringLiteral("approved");
    case ActivityOutcome::Denied:
        return QStringLiteral("denied");
    case ActivityOutcome::Expired:
        return QStringLiteral("expired");
    case ActivityOutcome::AnsweredElsewhere:
        return QStringLiteral("elsewhere");
    case ActivityOutcome::Open:
        break;
    }
    return QStringLiteral("open");
}

ActivityOutcome activityOutcomeFromName(const QString &name) {
    for (ActivityOutcome outcome : {ActivityOutcome::Approved, ActivityOutcome::Denied,
                                    ActivityOutcome::Expired, ActivityOutcome::AnsweredElsewhere}) {
        if (name == activityOutcomeName(outcome))
            return outcome;
    }
    return ActivityOutcome::Open;
}

ActivityLog::ActivityLog(DatabaseProvider &provider)
    : m_provider(provider) {}

ActivityLog &ActivityLog::instance() {
    static ActivityLog log(DatabaseProvider::db());
    return log;
}

QCoro::Task<bool> ActivityLog::recordArrival(ActivityEntry entry) {
    sqlite::Database *db = co_await m_provider.database();
    const qint64 now = clock::nowMs();
    const qint64 oldest = now - qint64(maxAgeDays) * 24 * 3600 * 1000;
    const bool added = inTransaction(*db, [&] {
        createTable(*db);
        db->execute(QStringLiteral("INSERT OR IGNORE INTO sign_in_activity (%1) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                        .arg(kColumns),
                    {entry.accountId.left(maxIdChars), entry.requestId.left(maxIdChars),
                     qlonglong(entry.arrivedMs), number(entry.expiresMs),
                     text(entry.identity, maxServiceChars), text(entry.scope, maxServiceChars),
                     text(entry.service, maxServiceChars), text(entry.message, maxMessageChars),
                     entry.source.left(16), entry.whileLocked ? 1 : 0, entry.inBurst ? 1 : 0,
                     activityOutcomeName(entry.outcome), number(entry.endedMs)});
        const bool added = db->changes() > 0;
        // Pruned on write: the log never holds more than its bounds for long.
        db->execute(QStringLiteral("DELETE FROM sign_in_activity WHERE arrived < ?"), {qlonglong(oldest)});
        db->execute(QStringLiteral("DELETE FROM sign_in_activity WHERE rowid NOT IN (SELECT rowid FROM "
                                   "sign_in_activity ORDER BY arrived DESC, rowid DESC LIMIT ?)"),
                    {maxEntries});
        return added;
    });
    if (added)
        changed.add(true);
    co_return added;
}

QCoro::Task<bool> ActivityLog::recordOutcome(QString accountId, QString requestId, ActivityOutcome outcome,
                                             qint64 atMs) {
    sqlite::Database *db = co_await m_provider.database();
    if (!hasTable(*db))
        co_return false;
    db->execute(QStringLiteral("UPDATE sign_in_activity SET outcome = ?, ended = ? "
                               "WHERE accountId = ? AND requestId = ? AND outcome = 'open'"),
                {activityOutcomeName(outcome), qlonglong(atMs), accountId.left(maxIdChars),
                 requestId.left(maxIdChars)});
    const bool ended = db->changes() > 0;
    if (ended)
        changed.add(true);
    co_return ended;
}

QCoro::Task<QList<ActivityEntry>> ActivityLog::entries() {
    sqlite::Database *db = co_await m_provider.database();
    QList<ActivityEntry> result;
    if (!hasTable(*db))
        co_return result;
    const qint64 now = clock::nowMs();
    const QList<QVariantMap> rows = db->query(
        QStringLiteral("SELECT %1 FROM sign_in_activity ORDER BY arrived DESC, rowid DESC").arg(kColumns));
    result.reserve(rows.size());
    for (const QVariantMap &row : rows)
        result.append(entryOf(row, now));
    co_return result;
}

QCoro::Task<QList<ActivityEntry>> ActivityLog::recentForAccount(QString accountId, qint64 sinceMs) {
    sqlite::Database *db = co_await m_provider.database();
    QList<ActivityEntry> result;
    if (!hasTable(*db))
        co_return result;
    const qint64 now = clock::nowMs();
    const QList<QVariantMap> rows =
        db->query(QStringLiteral("SELECT %1 FROM sign_in_activity WHERE accountId = ? AND "
                                 "(arrived >= ? OR ended >= ?) ORDER BY arrived, rowid")
                      .arg(kColumns),
                  {accountId.left(maxIdChars), qlonglong(sinceMs), qlonglong(sinceMs)});
    for (const QVariantMap &row : rows)
        result.append(entryOf(row, now));
    co_return result;
}

} // namespace qv
