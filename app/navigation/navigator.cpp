#include "navigation/navigator.h"

#include <QCoreApplication>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace qv {

Route::Route(QString view, Kind kind, QObject *screen, QVariantMap properties, bool dismissible)
    : m_view(std::move(view))
    , m_kind(kind)
    , m_screen(screen)
    , m_properties(std::move(properties))
    , m_dismissible(dismissible) {
    if (screen)
        screen->setParent(this);
}

void Route::finish(const QVariant &result) {
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(result);
}

namespace {
Navigator *&current() {
    static Navigator *n = nullptr;
    return n;
}
} // namespace

Navigator::Navigator(QObject *parent)
    : QObject(parent) {}

Navigator::~Navigator() {
    if (current() == this)
        current() = nullptr;
    // Every push still waiting on a layer wakes up with no result, as for a removed layer. The
    // wake-up is a queued call on the route, which deleting the route would drop: the coroutine
    // would stay suspended for good and its frame (and all its caller holds) never be freed. So
    // it is delivered here, before the route goes; the stack is empty by then.
    // The screens go first: a caller waking up here finds its screen gone and ends, instead of
    // carrying on with work for an app that is closing.
    std::vector<Route *> routes;
    routes.swap(m_routes);
    for (Route *route : routes)
        delete route->screen();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        (*it)->finish({});
        QCoreApplication::sendPostedEvents(*it, QEvent::MetaCall);
        delete *it;
    }
    // Layers removed just before are still children waiting for their deletion, some with their
    // wake-up still queued; deleting them with this object would drop it the same way.
    for (Route *route : findChildren<Route *>(QString(), Qt::FindDirectChildrenOnly))
        QCoreApplication::sendPostedEvents(route, QEvent::MetaCall);
}

// A finished route goes once its result has reached whoever waits for it. The wake-up is a queued
// call on the route; a deleteLater() could be carried out first by anyone flushing deferred
// deletions (QTest does after every test function), which drops the wake-up and leaves the
// waiting coroutine suspended for good. Posted after the wake-up, this call runs after it.
void Navigator::retire(Route *route) {
    QMetaObject::invokeMethod(
        this, [route = QPointer<Route>(route)] { delete route.data(); }, Qt::QueuedConnection);
}

Navigator *Navigator::instance() {
    return current();
}
void Navigator::setInstance(Navigator *navigator) {
    current() = navigator;
}

QCoro::Task<QVariant> Navigator::push(Route *route) {
    QPointer<Route> guard = route;
    route->setParent(this);
    m_routes.push_back(route);
    Q_EMIT changed();
    // The route signals its result right before it leaves the stack; it is deleted only later,
    // so the awaiter always wakes up.
    const auto result = co_await qCoro(route, &Route::finished);
    co_return result;
}

void Navigator::open(Route *route) {
    push(route);
}

void Navigator::detach(Route *route, const QVariant &result) {
    auto it = std::find(m_routes.begin(), m_routes.end(), route);
    if (it == m_routes.end())
        return;
    m_routes.erase(it);
    Q_EMIT removed(route);
    route->finish(result);
    retire(route);
}

bool Navigator::pop(const QVariant &result) {
    if (m_routes.size() <= 1)
        return false;
    detach(m_routes.back(), result);
    Q_EMIT changed();
    return true;
}

bool Navigator::remove(Route *route, const QVariant &result) {
    if (!route || std::find(m_routes.begin(), m_routes.end(), route) == m_routes.end())
        return false;
    detach(route, result);
    Q_EMIT changed();
    return true;
}

void Navigator::replaceAll(Route *route) {
    route->setParent(this);
    std::vector<Route *> old;
    old.swap(m_routes);
    m_routes.push_back(route);
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        Q_EMIT removed(*it);
        (*it)->finish({});
        retire(*it);
    }
    Q_EMIT changed();
}

void Navigator::popUntilRoot() {
    if (m_routes.size() <= 1)
        return;
    while (m_routes.size() > 1)
        detach(m_routes.back(), {});
    Q_EMIT changed();
}

bool Navigator::closeTopmost() {
    Route *t = top();
    if (!t)
        return false;
    if (m_routes.size() == 1)
        return false;
    return pop();
}

QObject *Navigator::routeAt(int index) const {
    if (index < 0 || index >= int(m_routes.size()))
        return nullptr;
    return m_routes[size_t(index)];
}

Route *Navigator::topPage() const {
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it)
        if (!(*it)->isOverlay())
            return *it;
    return nullptr;
}

} // namespace qv
