#include "ui/accounts/enter_code_screen.h"

#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "ui/bloc/account_bloc.h"
#include "ui/toolbar/tool_app_bar.h"

#include <QDebug>
#include <QPointer>

namespace qv {

Route *EnterCodeScreen::newRoute(std::optional<QString> token) {
    return new Route(QStringLiteral("EnterCodeScreen"), Route::Page, new EnterCodeScreen(std::move(token)));
}

EnterCodeScreen::EnterCodeScreen(std::optional<QString> token, QObject *parent)
    : QObject(parent)
    , m_token(std::move(token))
    , m_bloc(new AccountBloc(this))
    , m_appBar(new ToolAppBar(QStringLiteral("main.camera.add_account_title"), this)) {}

EnterCodeScreen::~EnterCodeScreen() = default;

QObject *EnterCodeScreen::appBar() const {
    return m_appBar;
}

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
        answer = co_await m_bloc->sendRegisterCode(code, m_token);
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
    auto *dialog = new CodeConfirmDialog(std::move(model));
    const bool dismissible = dialog->dismissible();
    co_await navigator->push(
        new Route(QString::fromLatin1(CodeConfirmDialog::viewName), Route::Dialog, dialog, {}, dismissible));
}

CodeConfirmDialog::CodeConfirmDialog(RegisterCodeStatusModel model, QObject *parent)
    : QObject(parent)
    , m_model(std::move(model)) {}

void CodeConfirmDialog::close() {
    closeScreenLayer(this);
}

} // namespace qv
