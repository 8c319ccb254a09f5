#pragma once

#include <QList>
#include <QString>

#include "utils/support/stream.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class DatabaseProvider;

// How a sign-in request ended on this device. Open: no end seen yet (an open entry whose time ran
// out reads back as Expired).
enum class ActivityOutcome { Open, Approved, Denied, Expired, AnsweredElsewhere };

// The stored word for an outcome and back; an unknown word reads as Open.
QString activityOutcomeName(ActivityOutcome outcome);
ActivityOutcome activityOutcomeFromName(const QString &name);

// One sign-in request as this device saw it.
struct ActivityEntry {
    QString accountId;
    QString requestId;
    // Milliseconds since the epoch, on the app's clock.
    qint64 arrivedMs = 0;
    // When the request's own time runs out; none: unknown.
    std::optional<qint64> expiresMs;
    // The account as the list shows it, at the time of the request.
    std::optional<QString> identity;
    std::optional<QString> scope;
    // The service's name and message, as the sheet showed them.
    std::optional<QString> service;
    std::optional<QString> message;
    // "push" or "poll".
    QString source;
    // The app was behind its PIN when the request arrived.
    bool whileLocked = false;
    // The request was part of a burst (see sign_in_guard.h).
    bool inBurst = false;
    ActivityOutcome outcome = ActivityOutcome::Open;
    std::optional<qint64> endedMs;
};

// The record of sign-in requests, in a table of its own in the accounts database. Builds that do
// not know the table read the accounts as before. Nothing of it leaves the device.
//
// One row per request, keyed by account and request id: an arrival seen twice (push and poll, or
// again after a restart) stays one entry, and an outcome is an update of that row, so a process
// killed at any point leaves every entry once, with the last outcome that was committed.
// An account's entries go with its row in `accounts` (a trigger, so that every way of deleting
// an account takes them along).
class ActivityLog {
public:
    static constexpr int maxEntries = 1000;
    static constexpr int maxAgeDays = 90;
    static constexpr int maxServiceChars = 256;
    static constexpr int maxMessageChars = 2000;
    static constexpr int maxIdChars = 512;

    explicit ActivityLog(DatabaseProvider &provider);
    // The log of the app's own database.
    static ActivityLog &instance();

    // Records an arrival. An entry for the same account and request keeps what it has; true when
    // the entry is new. Old entries beyond the bounds go in the same transaction.
    QCoro::Task<bool> recordArrival(ActivityEntry entry);
    // Ends an open entry; an entry that has ended keeps its first end (a denial stays a denial
    // when the card later goes). False when no open entry was found.
    QCoro::Task<bool> recordOutcome(QString accountId, QString requestId, ActivityOutcome outcome,
                                    qint64 atMs);
    // Every entry, newest first.
    QCoro::Task<QList<ActivityEntry>> entries();
    // The entries of one account that arrived at `sinceMs` or later, or ended then (a denial),
    // oldest first.
    QCoro::Task<QList<ActivityEntry>> recentForAccount(QString accountId, qint64 sinceMs);

    // Told after each committed arrival or outcome, so an open view can read the log again.
    Stream<bool> changed;

private:
    DatabaseProvider &m_provider;
};

} // namespace qv
