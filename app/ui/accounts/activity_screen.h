#pragma once

#include "data/database/activity_log.h"
#include "ui/toolbar/tool_app_bar.h"

#include <QObject>
#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace qv {

class Route;

// The sign-in activity: every request this phone saw, newest first, grouped by day, with how it
// ended. Read from the device only.
class ActivityScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ToolAppBar *appBar READ appBar CONSTANT)
    // One map per entry: "day" (the day's heading, set on the first entry of each day), "time",
    // "title", "identity", "service", "message", "outcome" (the stored word), "outcomeText",
    // "whileLocked", "inBurst".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY rowsChanged)
    // Localisation key of a read that failed, or empty.
    Q_PROPERTY(QString errorText READ errorText NOTIFY rowsChanged)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "ActivityScreen";
    // Starts reading the app's activity.
    explicit ActivityScreen(QObject *parent = nullptr);
    // A page of a new activity screen.
    static Route *newRoute();
    // A screen that shows the given entries and reads nothing (the screenshot tool's pictures).
    static ActivityScreen *showing(const QList<ActivityEntry> &entries);

    ToolAppBar *appBar() const { return m_appBar; }
    QVariantList rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }

    // The rows for `entries` (newest first), with the days named as seen on `today`.
    static QVariantList rowsOf(const QList<ActivityEntry> &entries, const QDate &today);

    QCoro::Task<void> load();

Q_SIGNALS:
    void rowsChanged();

private:
    ActivityScreen(bool start, QObject *parent);
    ToolAppBar *m_appBar;
    // A request that arrives or ends while the screen is open shows at once.
    Subscription m_changes;
    // Only the newest of overlapping reads is shown.
    int m_reads = 0;
    QVariantList m_rows;
    bool m_loading = false;
    QString m_errorText;
};

// How the accounts list's menu opens the activity (a QML singleton, "Activity").
class ActivityEntryPoint : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void open();
};

} // namespace qv
