#include "ui/accounts/widgets/delete_account_sheet.h"

#include "shell/screen_registry.h"
#include "ui/accounts/widgets/screen_layer.h"
#include "utils/support/navigator.h"

namespace qv {

QV_REGISTER_SCREEN({.name = QString::fromLatin1(DeleteAccountSheet::viewName),
                    .kind = Route::ActionSheet,
                    .create = [](const QVariantMap &) -> QObject * { return new DeleteAccountSheet; }});

void DeleteAccountSheet::remove() {
    closeScreenLayer(this, QString::fromLatin1(deleteAnswer));
}

void DeleteAccountSheet::cancel() {
    closeScreenLayer(this);
}

QCoro::Task<bool> DeleteAccountSheet::ask() {
    Navigator *navigator = Navigator::instance();
    Route *route = navigator ? ScreenRegistry::createRoute(QString::fromLatin1(viewName)) : nullptr;
    if (!route)
        co_return false;
    const QVariant answer = co_await navigator->push(route);
    co_return answer.toString() == QLatin1String(deleteAnswer);
}

} // namespace qv
