#pragma once

class QQmlEngine;

namespace qv {

// The QML engine fetches nothing from the network. Every picture of the app comes from its
// image providers or its resources; a URL that reaches the engine otherwise came from outside
// text (markup in a service's message, say) and would leave around the app's https-only
// transport. Each such request fails at once, before any connection is made.
void refuseNetworkAccess(QQmlEngine *engine);

} // namespace qv
