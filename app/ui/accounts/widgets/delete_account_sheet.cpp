/*
 * Shows the delete confirmation as an action sheet route and turns the route's result into a bool:
 * only the exact delete answer counts as yes, so any other result reads as no.
 */
#include "ui/accounts/widgets/delete_account_sheet.h"

#include "navigation/navigator.h"
#include "navigation/screen_layer.h"

namespace qv {

void DeleteAccountSheet::remove() {
    closeScreenLayer(this, QString::fromLatin1(deleteAnswer));
}

void DeleteAccountSheet::cancel() {
    closeScreenLayer(this);
}

QCoro::Task<bool> DeleteAccountSheet::ask() {
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        co_return false;
    const QVariant answer = co_await navigator->push(
        new Route(QString::fromLatin1(viewName), Route::ActionSheet, new DeleteAccountSheet));
    co_return answer.toString() == QLatin1String(deleteAnswer);
}

} // namespace qv
