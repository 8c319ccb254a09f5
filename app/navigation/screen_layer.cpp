#include "navigation/screen_layer.h"

#include "navigation/navigator.h"

namespace qv {

bool closeScreenLayer(QObject *screen, const QVariant &result) {
    Navigator *navigator = Navigator::instance();
    // A route owns the screen it shows.
    auto *route = screen ? qobject_cast<Route *>(screen->parent()) : nullptr;
    return navigator && route && navigator->remove(route, result);
}

} // namespace qv
