/*
 * Supplies the PIN check by pushing a PIN screen and awaiting its result.
 */
#include "ui/settings/password/pin_confirmation_screen.h"

#include "domain/pin_confirmation.h"
#include "navigation/navigator.h"
#include "ui/settings/password/password_screen.h"

#include <QVariant>

namespace qv {

void installPinConfirmation() {
    pin_confirmation::setCheck([]() -> QCoro::Task<bool> {
        Navigator *navigator = Navigator::instance();
        if (!navigator)
            co_return false;
        const QVariant result = co_await navigator->push(PasswordScreen::newRoute(true));
        // Cancel yields no result, so only a real true counts as approval.
        co_return result.userType() == QMetaType::Bool &&result.toBool();
    });
}

} // namespace qv
