#pragma once

#include "utils/support/stream.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class AccountBloc;
class Route;

// The start screen. It shows a spinner (its view, the loading page) while it reads the stored
// PIN, records the application version, and then replaces the whole screen stack by the PIN
// screen or the accounts list. It is shown once per process.
class IntroScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY failedChanged)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY failedChanged)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "IntroScreen";
    // Where the start leads: the PIN lock when a PIN is stored, else the accounts list. An
    // empty member means the real screen; tests put their own pages there.
    struct Targets {
        std::function<Route *()> accountList{};
        std::function<Route *()> pinLock{};
    };
    static void setTargets(Targets targets);

    // Takes the data for this process before anything is read: none when the data is ours (the
    // gate has then made it usable), else the text saying who holds it. No gate: the data is
    // ours already.
    using DataGate = std::function<QCoro::Task<std::optional<QString>>()>;
    static void setDataGate(DataGate gate);
    // What Quit does (QCoreApplication::exit with status 0); tests record it instead.
    static void setQuitHandler(std::function<void()> handler);

    // Takes `bloc` as its own (the controller the root made for it).
    explicit IntroScreen(AccountBloc *bloc, QObject *parent = nullptr);
    ~IntroScreen() override;

    AccountBloc *bloc() const { return m_bloc; }

    // Starts the routing (once; later calls do nothing).
    void build();

    // The storage file or the database cannot be read, so the start cannot go on: the page says
    // so instead of spinning for ever.
    bool failed() const { return m_failed; }
    // What is wrong and where (the file), for the page.
    QString failureText() const { return m_failureText; }
    // The start waits for data another process holds: trying again may succeed.
    bool canRetry() const { return m_canRetry; }

    // Shows the stopped start with `text`, without starting (the screenshot tool's pictures).
    void showStopped(const QString &text, bool canRetry);

    // Tries the start again (while the data is held elsewhere); nothing otherwise.
    Q_INVOKABLE void retry();
    // Ends the app from the stopped start page.
    Q_INVOKABLE void quit();

Q_SIGNALS:
    // The routing step is over: `screen` is the screen now alone on the stack, or empty when the
    // start stopped (storage failure, or no navigator).
    void routed(const QString &screen);
    void failedChanged();

private:
    QCoro::Task<void> route(std::optional<QString> pin);
    // Empty when the data can be used; else what is wrong and where (m_canRetry says whether
    // trying again can help). Finishes an interrupted save and records the version and the
    // store layout when the data can be written.
    QCoro::Task<QString> checkData();

    AccountBloc *m_bloc;
    Subscription m_passwordSubscription;
    bool m_started = false;
    bool m_failed = false;
    bool m_canRetry = false;
    bool m_retrying = false;
    bool m_dataWasHeld = false;
    QString m_failureText;
};

} // namespace qv
