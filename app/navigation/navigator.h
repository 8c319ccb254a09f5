#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace qv {

// One layer of the screen stack: a page, or an overlay (dialog, bottom sheet, action sheet).
// It owns its screen object; the QML shell shows `view` (a QML component name) bound to it.
class Route : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString view READ view CONSTANT)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QObject *screen READ screen CONSTANT)
    Q_PROPERTY(QVariantMap properties READ properties CONSTANT)
    Q_PROPERTY(bool dismissible READ dismissible CONSTANT)
public:
    enum Kind { Page, Dialog, BottomSheet, ActionSheet };
    Q_ENUM(Kind)
    // What a page is to the rest of the app, so that nothing recognises a screen by its name:
    // the start and the start-up PIN stand before the accounts, and while one of them is the
    // root nothing of the accounts is shown (the auto-lock and outside links wait for it).
    enum class Guard { None, StartUp, StartUpPin };

    // `screen` becomes a child of the route and goes away with it.
    Route(QString view, Kind kind, QObject *screen = nullptr, QVariantMap properties = {},
          bool dismissible = true);

    QString view() const { return m_view; }
    Kind kind() const { return m_kind; }
    QObject *screen() const { return m_screen; }
    QVariantMap properties() const { return m_properties; }
    // Whether a tap outside (or the system back gesture) may close an overlay.
    bool dismissible() const { return m_dismissible; }
    bool isOverlay() const { return m_kind != Page; }
    bool isFinished() const { return m_finished; }
    Guard guard() const { return m_guard; }
    bool guardsAccounts() const { return m_guard != Guard::None; }
    Route *guarding(Guard guard) {
        m_guard = guard;
        return this;
    }

Q_SIGNALS:
    void finished(const QVariant &result);

private:
    friend class Navigator;
    void finish(const QVariant &result);

    QString m_view;
    Kind m_kind;
    QPointer<QObject> m_screen;
    QVariantMap m_properties;
    bool m_dismissible;
    bool m_finished = false;
    Guard m_guard = Guard::None;
};

// The screen stack, owned by C++. The QML shell mirrors it: pages in a StackView, overlays as
// popups, all driven by the signals below.
class Navigator : public QObject {
    Q_OBJECT
    Q_PROPERTY(int depth READ depth NOTIFY changed)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
public:
    explicit Navigator(QObject *parent = nullptr);
    ~Navigator() override;

    // The application's navigator (the shell sets it once; tests may install their own).
    static Navigator *instance();
    static void setInstance(Navigator *navigator);

    // Adds a layer on top. The task completes with the result the layer is popped with
    // (an invalid QVariant when it was closed without one or removed by replaceAll).
    QCoro::Task<QVariant> push(Route *route);
    // Starts a push whose result nobody waits for.
    void open(Route *route);

    // Removes the topmost layer; false when only the root is left (the root stays).
    Q_INVOKABLE bool pop(const QVariant &result = {});
    // Removes one specific layer wherever it is (an overlay closing itself under a newer one).
    bool remove(Route *route, const QVariant &result = {});
    // Pushes `route` and removes every layer below it.
    void replaceAll(Route *route);
    // Removes every layer above the first.
    Q_INVOKABLE void popUntilRoot();
    bool canPop() const { return m_routes.size() > 1; }
    // Closes the topmost layer, whatever it is; used by the system back gesture.
    Q_INVOKABLE bool closeTopmost();

    int depth() const { return int(m_routes.size()); }
    Q_INVOKABLE QObject *routeAt(int index) const;
    Route *top() const { return m_routes.empty() ? nullptr : m_routes.back(); }
    const std::vector<Route *> &routes() const { return m_routes; }
    // The topmost page (ignoring overlays above it).
    Route *topPage() const;

Q_SIGNALS:
    // `route` left the stack; it is deleted on the next turn of the event loop.
    void removed(qv::Route *route);
    void changed();

private:
    void detach(Route *route, const QVariant &result);
    void retire(Route *route);
    std::vector<Route *> m_routes;
};

} // namespace qv
