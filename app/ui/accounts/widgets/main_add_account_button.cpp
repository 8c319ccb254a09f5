/*
 * Supplies the asset path of the add-account box's icon.
 */
#include "ui/accounts/widgets/main_add_account_button.h"

namespace qv {

QString MainAddAccountButton::iconPath() {
    return QStringLiteral("assets/images/add_icon_material.svg");
}

} // namespace qv
