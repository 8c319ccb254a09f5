/*
 * Shows the log of past requests as rows under day headings. ActivityLog supplies the entries,
 * rowsOf turns each into a map of ready-made texts and flags for the view, and load publishes the
 * result through rowsChanged. A change reported by the log starts another load, and only the
 * latest one started may publish. A screen made by showing takes its entries from the caller and
 * never touches the log.
 */
#include "ui/accounts/activity_screen.h"

#include "navigation/navigator.h"
#include "ui/toolbar/tool_app_bar.h"
#include "utils/support/clock.h"
#include "utils/support/tr.h"

#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <QVariantMap>

namespace qv {

namespace {

// Open shares the final return with any value outside the enum, so the result is never empty.
QString outcomeText(ActivityOutcome outcome) {
    switch (outcome) {
    case ActivityOutcome::Approved:
        return qv::tr("activity.outcome.approved");
    case ActivityOutcome::Denied:
        return qv::tr("activity.outcome.denied");
    case ActivityOutcome::Expired:
        return qv::tr("activity.outcome.expired");
    case ActivityOutcome::AnsweredElsewhere:
        return qv::tr("activity.outcome.elsewhere");
    case ActivityOutcome::Open:
        break;
    }
    return qv::tr("activity.outcome.open");
}

// Yesterday is tested before the year, so 31 December seen on 1 January still reads as yesterday,
// while 30 December gets the form with the year.
QString dayHeading(const QDate &day, const QDate &today, const QLocale &locale) {
    if (day == today)
        return qv::tr("activity.today");
    if (day == today.addDays(-1))
        return qv::tr("activity.yesterday");
    return locale.toString(day, day.year() == today.year() ? QStringLiteral("d MMMM, dddd")
                                                           : QStringLiteral("d MMMM yyyy"));
}

} // namespace

ActivityScreen::ActivityScreen(QObject *parent)
    : ActivityScreen(true, parent) {}

ActivityScreen::ActivityScreen(bool start, QObject *parent)
    : QObject(parent)
    , m_appBar(new ToolAppBar(QStringLiteral("activity.title"), this)) {
    // Without a start there is neither a subscription nor a read, so nothing replaces the rows
    // that showing fills in.
    if (!start)
        return;
    // Subscribed before the first load, so a change that comes during that read starts another.
    m_changes = ActivityLog::instance().changed.listen([this](bool) { load(); });
    load();
}

Route *ActivityScreen::newRoute() {
    return new Route(QString::fromLatin1(viewName), Route::Page, new ActivityScreen);
}

ActivityScreen *ActivityScreen::showing(const QList<ActivityEntry> &entries) {
    auto *screen = new ActivityScreen(false, nullptr);
    screen->m_rows = rowsOf(entries, clock::now().date());
    return screen;
}

// Only the first row of a run of equal days carries a heading; entries from today, today and
// yesterday give a heading, an empty text and a heading. Entries of one day must therefore be
// adjacent, or its heading appears twice.
QVariantList ActivityScreen::rowsOf(const QList<ActivityEntry> &entries, const QDate &today) {
    const QLocale locale(qv::tr("activity.locale"));
    QVariantList rows;
    QDate shownDay;
    for (const ActivityEntry &entry : entries) {
        const QDateTime arrived = QDateTime::fromMSecsSinceEpoch(entry.arrivedMs);
        QVariantMap row;
        // The test for no rows gives the first row its heading whatever its date compares to the
        // still unset shownDay.
        if (arrived.date() != shownDay || rows.isEmpty()) {
            shownDay = arrived.date();
            row.insert(QStringLiteral("day"), dayHeading(shownDay, today, locale));
        } else {
            row.insert(QStringLiteral("day"), QString());
        }
        row.insert(QStringLiteral("time"), locale.toString(arrived.time(), QStringLiteral("HH:mm")));
        row.insert(QStringLiteral("title"), entry.scope.value_or(QString()));
        row.insert(QStringLiteral("identity"), entry.identity.value_or(QString()));
        row.insert(QStringLiteral("service"), entry.service.value_or(QString()));
        row.insert(QStringLiteral("message"), entry.message.value_or(QString()));
        row.insert(QStringLiteral("outcome"), activityOutcomeName(entry.outcome));
        row.insert(QStringLiteral("outcomeText"), outcomeText(entry.outcome));
        row.insert(QStringLiteral("whileLocked"), entry.whileLocked);
        row.insert(QStringLiteral("inBurst"), entry.inBurst);
        rows.append(row);
    }
    return rows;
}

// Several loads can overlap, since each change in the log starts one. Each takes the next number
// from m_reads: if load 2 starts while load 1 waits, load 1 finds 2 there and drops its result,
// whichever ends first.
QCoro::Task<void> ActivityScreen::load() {
    QPointer<ActivityScreen> self(this);
    const int read = ++m_reads;
    // A refresh keeps the rows shown until the new ones are read.
    if (m_rows.isEmpty()) {
        m_loading = true;
        Q_EMIT rowsChanged();
    }
    QList<ActivityEntry> entries;
    QString error;
    try {
        entries = co_await ActivityLog::instance().entries();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Activity not read:" << e.what();
        error = QStringLiteral("activity.load_failed");
    }
    // `self` must be tested first, because m_reads belongs to the screen.
    if (!self || read != m_reads)
        co_return;
    m_loading = false;
    m_errorText = error;
    // After a failed read the entries are empty, so the error text replaces the earlier rows.
    m_rows = rowsOf(entries, clock::now().date());
    Q_EMIT rowsChanged();
}

// The page is created only when there is a navigator to take it.
void ActivityEntryPoint::open() {
    if (Navigator *navigator = Navigator::instance())
        navigator->open(ActivityScreen::newRoute());
}

} // namespace qv
