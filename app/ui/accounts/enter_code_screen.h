#pragma once

#include "data/models/register_code_status_model.h"
#include "ui/toolbar/tool_app_bar.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace qv {

class AccountBloc;
class Route;

// Enrollment by a typed code: the form with its one field, the send through the screen's own
// controller, and the dialog with the service's answer.
class EnterCodeScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ToolAppBar *appBar READ appBar CONSTANT)
    Q_PROPERTY(bool lengthError READ lengthError NOTIFY lengthErrorChanged)
    Q_PROPERTY(int sending READ sending NOTIFY sendingChanged)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "EnterCodeScreen";
    static constexpr int minimumCodeLength = 6;

    // `token`: the push token, none when none is stored.
    explicit EnterCodeScreen(std::optional<QString> token, QObject *parent = nullptr);
    // A page of a new screen; `token` is the device's push token, if it has one.
    static Route *newRoute(std::optional<QString> token);
    ~EnterCodeScreen() override;

    // How long a code the service accepted may wait for its confirmation (the "Enroll" push).
    std::chrono::milliseconds confirmationTimeout{std::chrono::minutes(2)};

    std::optional<QString> token() const { return m_token; }
    AccountBloc *bloc() const { return m_bloc; }
    ToolAppBar *appBar() const { return m_appBar; }

    // Whether the last check found the code too short (the field shows the error until the
    // next check).
    bool lengthError() const { return m_lengthError; }
    // Sends under way.
    int sending() const { return m_sending; }

    // The field check: at least 6 characters, nothing else.
    static bool isCodeLongEnough(const QString &code);

    // The button: checks the field and, when the code passes, sends it. Returns whether it
    // passed. Another press while a send is under way sends again.
    Q_INVOKABLE bool submit(const QString &code);

    // Sends the code region by region, with the push token stored now (the one given at
    // construction when none is), and shows the answer. A failure (no network, time-out,
    // a malformed answer) ends it with nothing shown.
    QCoro::Task<void> sendRegisterCode(QString code);
    // The answer in a dialog above the screen; completes when the dialog closes. A success that
    // is not confirmed within confirmationTimeout is replaced by a dialog that says so.
    QCoro::Task<void> showCodeConfirmDialog(RegisterCodeStatusModel model);

Q_SIGNALS:
    void lengthErrorChanged();
    void sendingChanged();
    // A send ended: with an answer (the dialog is open) or without one.
    void sendFinished(bool answered);

private:
    std::optional<QString> m_token;
    AccountBloc *m_bloc;
    ToolAppBar *m_appBar;
    bool m_lengthError = false;
    int m_sending = 0;
};

// The answer dialog: the service's message, a small progress indicator while a successful
// enrollment is awaited, and one button that only closes it.
class CodeConfirmDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(bool success READ success CONSTANT)
public:
    static constexpr const char *viewName = "CodeConfirmDialog";

    explicit CodeConfirmDialog(RegisterCodeStatusModel model, QObject *parent = nullptr);
    QString message() const { return m_model.message.value_or(QString()); }
    bool success() const { return m_model.success.value_or(false); }
    // A tap outside closes it only when the answer is not a success.
    bool dismissible() const { return !success(); }

    // The button ("main.cancel" on success, "Ok" otherwise).
    Q_INVOKABLE void close();

private:
    RegisterCodeStatusModel m_model;
};

} // namespace qv
