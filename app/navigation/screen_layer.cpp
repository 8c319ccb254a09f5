/*
 * Finds a screen's layer through its QObject parent, the Route, and has the current Navigator
 * remove it or looks it up in the stack.
 */
#include "navigation/screen_layer.h"

#include "navigation/navigator.h"

#include <algorithm>

namespace qv {

bool closeScreenLayer(QObject *screen, const QVariant &result) {
    Navigator *navigator = Navigator::instance();
    // A route owns the screen it shows.
    auto *route = screen ? qobject_cast<Route *>(screen->parent()) : nullptr;
    // A second close returns false, since remove() refuses a route already off the stack.
    return navigator && route && navigator->remove(route, result);
}

bool isScreenShown(const QObject *screen) {
    Navigator *navigator = Navigator::instance();
    auto *route = screen ? qobject_cast<Route *>(screen->parent()) : nullptr;
    if (!navigator || !route)
        return false;
    const auto &routes = navigator->routes();
    return std::find(routes.begin(), routes.end(), route) != routes.end();
}

} // namespace qv
