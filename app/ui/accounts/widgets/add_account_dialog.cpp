/*
 * Asks how an account is to be added and opens the matching screen. The choose methods close the
 * dialog with a fixed text, which returns through the navigator as the result of the push in ask;
 * run then compares it and builds the next route.
 */
#include "ui/accounts/widgets/add_account_dialog.h"

#include "navigation/navigator.h"
#include "navigation/screen_layer.h"
#include "platform/plugins/camera/camera_controller.h"
#include "ui/accounts/add_external_account_screen.h"
#include "ui/accounts/enter_code_screen.h"
#include "ui/accounts/qr_scanner/scan_qr_screen.h"
#include "ui/bloc/account_bloc.h"

namespace qv {

AddAccountDialog::AddAccountDialog(bool hasCamera, QObject *parent)
    : QObject(parent)
    , m_hasCamera(hasCamera) {}

void AddAccountDialog::answer(const char *text) {
    closeScreenLayer(this, QString::fromLatin1(text));
}

void AddAccountDialog::chooseScan() {
    // The answer given without a camera matches no branch in run, so nothing opens.
    answer(m_hasCamera ? scanAnswer : noCameraAnswer);
}

void AddAccountDialog::chooseCode() {
    answer(codeAnswer);
}

void AddAccountDialog::chooseText() {
    answer(textAnswer);
}

QCoro::Task<QString> AddAccountDialog::ask(bool hasCamera) {
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        co_return QString();
    const QVariant answer = co_await navigator->push(
        new Route(QString::fromLatin1(viewName), Route::Dialog, new AddAccountDialog(hasCamera)));
    co_return answer.toString();
}

QCoro::Task<void> AddAccountDialog::run(QList<camera::CameraDescription> cameras,
                                        QPointer<AccountBloc> bloc) {
    const QString answer = co_await ask(!cameras.isEmpty());
    Route *next = nullptr;
    if (answer == QLatin1String(scanAnswer) && !cameras.isEmpty()) {
        next = ScanQrScreen::newRoute(cameras.first());
    } else if (answer == QLatin1String(codeAnswer)) {
        std::optional<QString> token;
        // The bloc may have gone while the dialog was open; the token then stays unset.
        if (bloc)
            token = co_await bloc->getDeviceToken();
        next = EnterCodeScreen::newRoute(std::move(token));
    } else if (answer == QLatin1String(textAnswer)) {
        next = AddExternalAccountScreen::newRoute();
    }
    // The navigator may be gone by now (the app closing while the token was read).
    if (Navigator *navigator = Navigator::instance(); next && navigator)
        navigator->open(next);
    else
        delete next;
}

} // namespace qv
