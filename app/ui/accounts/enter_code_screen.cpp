#include "ui/accounts/enter_code_screen.h"

#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "ui/bloc/account_bloc.h"
#include "ui/toolbar/tool_app_bar.h"
#include "utils/support/tr.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace qv {

Route *EnterCodeScreen::newRoute(std::optional<QString> token) {
    return new Route(QString::fromLatin1(viewName), Route::Page, new EnterCodeScreen(std::move(token)));
}

EnterCodeScreen::EnterCodeScreen(std::optional<QString> token, QObject *parent)
    : QObject(parent)
    , m_token(std::move(token))
    , m_bloc(new AccountBloc(this))
    , m_appBar(new ToolAppBar(QStringLiteral("main.camera.add_account_title"), this)) {}

EnterCodeScreen::~EnterCodeScreen() = default;

bool EnterCodeScreen::isCodeLongEnough(const QString &code) {
    return code.size() >= minimumCodeLength;
}

bool EnterCodeScreen::submit(const QString &code) {
    const bool valid = isCodeLongEnough(code);
    if (m_lengthError != !valid) {
        m_lengthError = !valid;
        Q_EMIT lengthErrorChanged();
    }
    if (valid)
        sendRegisterCode(code);
    return valid;
}

QCoro::Task<void> EnterCodeScreen::sendRegisterCode(QString code) {
    QPointer<EnterCodeScreen> self = this;
    ++m_sending;
    Q_EMIT sendingChanged();
    std::optional<RegisterCodeStatusModel> answer;
    try {
        // The service sends the enrollment to the token it is given. The push service may have
        // replaced the token since this screen opened (the relay no longer took the old one), and
        // a code sent with the old one would never be confirmed.
        std::optional<QString> token = co_await m_bloc->getDeviceToken();
        if (!self)
            co_return;
        if (!token)
            token = m_token;
        answer = co_await m_bloc->sendRegisterCode(code, token);
    } catch (const std::exception &e) {
        // Nothing is shown: the field keeps its text and the user may press again.
        qDebug().noquote() << "Sending the enrollment code failed:" << e.what();
    }
    if (!self)
        co_return;
    --m_sending;
    Q_EMIT sendingChanged();
    Q_EMIT sendFinished(answer.has_value());
    // The "Enroll" push may overtake the answer: it has closed this screen already, and a dialog
    // opened now would stay over the accounts list.
    if (answer && isScreenShown(this))
        co_await showCodeConfirmDialog(*answer);
}

QCoro::Task<void> EnterCodeScreen::showCodeConfirmDialog(RegisterCodeStatusModel model) {
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        co_return;
    QPointer<EnterCodeScreen> self(this);
    auto *dialog = new CodeConfirmDialog(std::move(model));
    const bool dismissible = dialog->dismissible();
    QPointer<Route> route =
        new Route(QString::fromLatin1(CodeConfirmDialog::viewName), Route::Dialog, dialog, {}, dismissible);
    // A code the service accepted is confirmed by an "Enroll" push, which closes this screen. When
    // none comes (no push connection, or the service has an old token), the spinner must not turn
    // for good: the dialog gives way to one that says so, and the code can be sent again.
    bool unconfirmed = false;
    QTimer confirmation;
    confirmation.setSingleShot(true);
    if (dialog->success()) {
        QObject::connect(&confirmation, &QTimer::timeout, [&unconfirmed, route] {
            Navigator *nav = Navigator::instance();
            if (route && !route->isFinished() && nav && nav->remove(route))
                unconfirmed = true;
        });
        confirmation.start(confirmationTimeout);
    }
    co_await navigator->push(route);
    if (!self || !unconfirmed || !isScreenShown(this))
        co_return;
    RegisterCodeStatusModel timedOut;
    timedOut.success = false;
    timedOut.message = qv::tr("main.account.enroll_not_confirmed");
    co_await showCodeConfirmDialog(std::move(timedOut));
}

CodeConfirmDialog::CodeConfirmDialog(RegisterCodeStatusModel model, QObject *parent)
    : QObject(parent)
    , m_model(std::move(model)) {}

void CodeConfirmDialog::close() {
    closeScreenLayer(this);
}

} // namespace qv
