/*
 * Keeps one process-wide list of screen entries in the order they were added, and searches it by
 * name to build routes and to find their QML files.
 */
#include "shell/screen_registry.h"

#include <QDebug>

#include <vector>

namespace qv {

namespace {
std::vector<ScreenEntry> &entries() {
    // Filled by static initialisers of other libraries: must exist before any of them runs.
    static std::vector<ScreenEntry> list;
    return list;
}
} // namespace

void ScreenRegistry::add(ScreenEntry entry) {
    // Dropping an entry of the same name first keeps names unique: a later registration replaces
    // the earlier one.
    remove(entry.name);
    entries().push_back(std::move(entry));
}

void ScreenRegistry::remove(const QString &name) {
    std::erase_if(entries(), [&](const ScreenEntry &e) { return e.name == name; });
}

// The result points into the vector, so a later add() or remove() can leave it dangling.
const ScreenEntry *ScreenRegistry::find(const QString &name) {
    for (const ScreenEntry &e : entries())
        if (e.name == name)
            return &e;
    return nullptr;
}

QStringList ScreenRegistry::names() {
    QStringList list;
    for (const ScreenEntry &e : entries())
        list << e.name;
    return list;
}

Route *ScreenRegistry::createRoute(const QString &name, const QVariantMap &arguments) {
    const ScreenEntry *entry = find(name);
    if (!entry) {
        qWarning().noquote() << "No screen is registered under" << name;
        return nullptr;
    }
    // An entry without a factory still gives a route, with a null screen.
    QObject *screen = entry->create ? entry->create(arguments) : nullptr;
    return new Route(name, entry->kind, screen, arguments, entry->dismissible);
}

QUrl ScreenRegistry::viewUrl(const QString &name) {
    if (const ScreenEntry *entry = find(name); entry && !entry->view.isEmpty())
        return entry->view;
    return QUrl(QStringLiteral("qrc:/qml/%1.qml").arg(name));
}

} // namespace qv
