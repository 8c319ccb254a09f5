#pragma once

#include <QString>

namespace qv {

// The add-account box of the empty accounts list: full width, 96 high, the add icon (28 x 28, in
// the icon colour) in its centre. It has no behaviour of its own; the card around it opens the
// add-account dialog. Its view is MainAddAccountButton.qml.
struct MainAddAccountButton {
    static constexpr int height = 96;
    static constexpr int iconSize = 28;
    static QString iconPath();
};

} // namespace qv
