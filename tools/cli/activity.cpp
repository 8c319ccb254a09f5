/*
 * Prints the recorded sign-in requests as tab-separated lines, one for each entry, in the order
 * the log returns them. Each entry's optional texts fall back to empty strings and pass through a
 * cleaning step, so they cannot add columns or lines of their own. Without a database file nothing
 * is printed and the status is still 0.
 */
#include "activity.h"

#include "data/database/activity_log.h"
#include "data/database/database.h"

#include <QDateTime>
#include <QFileInfo>

namespace qv::cli {

namespace {

// The service's texts are outside input: a control character (an escape sequence among them)
// must not reach the terminal, and a tab or line break would break the columns.
QString column(const QString &text) {
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        // Each such character becomes a space rather than vanishing, so "a\nb" turns into "a b"
        // and not "ab".
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            clean.append(QLatin1Char(' '));
        else
            clean.append(c);
    }
    // Trims the ends and folds runs of spaces, including those just put in: "a\r\nb" ends as "a
    // b".
    return clean.simplified();
}

// "Acme" and "bob" give "Acme:bob"; if either is empty, the other stands alone without a colon.
QString account(const ActivityEntry &entry) {
    const QString scope = entry.scope.value_or(QString());
    const QString identity = entry.identity.value_or(QString());
    if (identity.isEmpty())
        return scope;
    return scope.isEmpty() ? identity : scope + QLatin1Char(':') + identity;
}

QString notes(const ActivityEntry &entry) {
    QStringList notes;
    if (entry.inBurst)
        notes << QStringLiteral("burst");
    if (entry.whileLocked)
        notes << QStringLiteral("locked");
    // The dash keeps the column visibly filled when neither flag is set; both together read
    // "burst,locked".
    return notes.isEmpty() ? QStringLiteral("-") : notes.join(QLatin1Char(','));
}

} // namespace

QCoro::Task<int> printActivity(QTextStream &out) {
    // Reading never creates the database.
    if (!QFileInfo::exists(DatabaseProvider::db().filePath()))
        co_return 0;
    const QList<ActivityEntry> entries = co_await ActivityLog::instance().entries();
    for (const ActivityEntry &entry : entries) {
        out << QDateTime::fromMSecsSinceEpoch(entry.arrivedMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            << '\t' << activityOutcomeName(entry.outcome) << '\t' << column(account(entry)) << '\t'
            << column(entry.service.value_or(QString())) << '\t' << notes(entry) << '\t'
            << column(entry.message.value_or(QString())) << '\n';
    }
    co_return 0;
}

} // namespace qv::cli
