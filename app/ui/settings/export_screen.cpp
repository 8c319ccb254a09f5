/*
 * Pages through a fixed list of records, with a page index that starts at zero and stays put at
 * either end.
 */
#include "ui/settings/export_screen.h"

#include "navigation/navigator.h"
#include "ui/toolbar/tool_app_bar.h"

namespace qv {

Route *ExportScreen::newRoute(QStringList records) {
    return new Route(QString::fromLatin1(viewName), Route::Page, new ExportScreen(std::move(records)));
}

ExportScreen::ExportScreen(QStringList records, QObject *parent)
    : QObject(parent)
    , m_appBar(new ToolAppBar(QString(), this))
    , m_records(std::move(records)) {}

QString ExportScreen::pageNumber() const {
    // With three records, page index 0 reads "1/3".
    return QStringLiteral("%1/%2").arg(m_page + 1).arg(m_records.size());
}

void ExportScreen::previousPage() {
    if (m_page <= 0)
        return;
    --m_page;
    Q_EMIT pageChanged();
}

void ExportScreen::nextPage() {
    // The signed size makes an empty list give -1, so the index stays 0.
    if (m_page >= qint64(m_records.size()) - 1)
        return;
    ++m_page;
    Q_EMIT pageChanged();
}

} // namespace qv
