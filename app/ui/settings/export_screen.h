#pragma once

#include "ui/toolbar/tool_app_bar.h"

#include <QObject>
#include <QStringList>

namespace qv {

class Route;

// The export screen: the export links as QR codes, one at a time, with arrows to page through
// them when there are two or more.
class ExportScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ToolAppBar *appBar READ appBar CONSTANT)
    Q_PROPERTY(QStringList records READ records CONSTANT)
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(qint64 page READ page NOTIFY pageChanged)
    // The link shown now.
    Q_PROPERTY(QString record READ record NOTIFY pageChanged)
    // The arrows and the page text are shown.
    Q_PROPERTY(bool paged READ paged CONSTANT)
    // "n/m" after the page word.
    Q_PROPERTY(QString pageNumber READ pageNumber NOTIFY pageChanged)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "ExportScreen";
    explicit ExportScreen(QStringList records, QObject *parent = nullptr);
    // A page of a new screen showing `records` (migration links).
    static Route *newRoute(QStringList records);

    ToolAppBar *appBar() const { return m_appBar; }
    QStringList records() const { return m_records; }
    int count() const { return int(m_records.size()); }
    qint64 page() const { return m_page; }
    QString record() const { return m_records.value(int(m_page)); }
    bool paged() const { return m_records.size() >= 2; }
    QString pageNumber() const;

    // The arrows; at either end they do nothing.
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();

Q_SIGNALS:
    void pageChanged();

private:
    ToolAppBar *m_appBar;
    QStringList m_records;
    qint64 m_page = 0;
};

} // namespace qv
