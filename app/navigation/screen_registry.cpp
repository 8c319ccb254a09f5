#include "navigation/screen_registry.h"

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
    std::erase_if(entries(), [&](const ScreenEntry &e) { return e.name == entry.name; });
    entries().push_back(std::move(entry));
}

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

} // namespace qv
