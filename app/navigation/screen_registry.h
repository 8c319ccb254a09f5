#pragma once

#include "navigation/navigator.h"

#include <QStringList>
#include <QUrl>

#include <functional>

namespace qv {

// Screens in a typical state for the screenshot tool, by name. Screens open one another through
// their typed factories; this list only feeds the tool, for the samples that are built next to
// the screen they show (the approval sheet's) instead of in tools/screenshots.
struct ScreenEntry {
    QString name{};
    Route::Kind kind = Route::Page;
    // Where the view is; empty: the shipped view of the same name.
    QUrl view{};
    // Overlays: whether a tap outside (or back) may close it.
    bool dismissible = true;
    // The screen object to show.
    std::function<QObject *()> sample{};
};

class ScreenRegistry {
public:
    // Adds or replaces (by name) an entry.
    static void add(ScreenEntry entry);
    static const ScreenEntry *find(const QString &name);
    static QStringList names();
};

// Static registration helper behind QV_REGISTER_SCREEN.
struct ScreenRegistration {
    explicit ScreenRegistration(ScreenEntry entry) { ScreenRegistry::add(std::move(entry)); }
};

} // namespace qv

#define QV_SCREEN_CONCAT_(a, b) a##b
#define QV_SCREEN_CONCAT(a, b) QV_SCREEN_CONCAT_(a, b)
// At namespace scope in the screen's .cpp:
//   QV_REGISTER_SCREEN({.name = "RequestSheet", .kind = Route::BottomSheet, .sample = [] { ... }});
#define QV_REGISTER_SCREEN(...)                                                                              \
    static const ::qv::ScreenRegistration QV_SCREEN_CONCAT(qvScreenRegistration_, __LINE__)(__VA_ARGS__)
