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
public:
    // Where the start leads: the PIN lock when a PIN is stored, else the accounts list. An
    // empty member means the real screen; tests put their own pages there.
    struct Targets {
        std::function<Route *()> accountList{};
        std::function<Route *()> pinLock{};
    };
    static void setTargets(Targets targets);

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

Q_SIGNALS:
    // The routing step is over: `screen` is the screen now alone on the stack, or empty when the
    // start stopped (storage failure, or no navigator).
    void routed(const QString &screen);
    void failedChanged();

private:
    QCoro::Task<void> route(std::optional<QString> pin);
    // Empty when the data can be used; else what is wrong and where. Finishes an interrupted
    // save and records the version when the data can be written.
    QCoro::Task<QString> checkData();

    AccountBloc *m_bloc;
    Subscription m_passwordSubscription;
    bool m_started = false;
    bool m_failed = false;
    QString m_failureText;
};

} // namespace qv
