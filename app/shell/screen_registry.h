#pragma once

#include "utils/support/navigator.h"

#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace qv {

// How a screen is opened by name. The factory makes the screen's C++ object from the
// arguments; the QML view of the same name (qrc:/qml/<name>.qml unless `view` says otherwise)
// shows it. A screen registers itself in its own .cpp with QV_REGISTER_SCREEN, so a new screen
// only adds files.
struct ScreenEntry {
    QString name{};
    Route::Kind kind = Route::Page;
    std::function<QObject *(const QVariantMap &arguments)> create{};
    // Where the view is; empty: the shipped view of the same name.
    QUrl view{};
    // Overlays: whether a tap outside (or back) may close it.
    bool dismissible = true;
    // For the screenshot tool: a screen object in a typical state. Empty: create({}).
    std::function<QObject *()> sample{};
};

class ScreenRegistry {
public:
    // Adds or replaces (by name) an entry.
    static void add(ScreenEntry entry);
    static void remove(const QString &name);
    static const ScreenEntry *find(const QString &name);
    static QStringList names();

    // A new route to the screen, or nullptr when no screen of that name is registered.
    static Route *createRoute(const QString &name, const QVariantMap &arguments = {});
    // The QML file of a view name.
    static QUrl viewUrl(const QString &name);
};

// Static registration helper behind QV_REGISTER_SCREEN.
struct ScreenRegistration {
    explicit ScreenRegistration(ScreenEntry entry) { ScreenRegistry::add(std::move(entry)); }
};

} // namespace qv

#define QV_SCREEN_CONCAT_(a, b) a##b
#define QV_SCREEN_CONCAT(a, b) QV_SCREEN_CONCAT_(a, b)
// At namespace scope in the screen's .cpp:
//   QV_REGISTER_SCREEN({.name = "OtpScreen", .create = [](const QVariantMap &a) { ... }});
#define QV_REGISTER_SCREEN(...)                                                                              \
    static const ::qv::ScreenRegistration QV_SCREEN_CONCAT(qvScreenRegistration_, __LINE__)(__VA_ARGS__)
