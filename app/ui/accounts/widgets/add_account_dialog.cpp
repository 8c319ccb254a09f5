#include "ui/accounts/widgets/add_account_dialog.h"

#include "platform/plugins/camera/camera_controller.h"
#include "shell/screen_registry.h"
#include "ui/accounts/widgets/screen_layer.h"
#include "ui/bloc/account_bloc.h"
#include "utils/support/navigator.h"

namespace qv {

QV_REGISTER_SCREEN({.name = QString::fromLatin1(AddAccountDialog::viewName),
                    .kind = Route::Dialog,
                    .create = [](const QVariantMap &a) -> QObject * {
                        return new AddAccountDialog(a.value(QStringLiteral("hasCamera"), true).toBool());
                    }});

AddAccountDialog::AddAccountDialog(bool hasCamera, QObject *parent)
    : QObject(parent)
    , m_hasCamera(hasCamera) {}

void AddAccountDialog::answer(const char *text) {
    closeScreenLayer(this, QString::fromLatin1(text));
}

void AddAccountDialog::chooseScan() {
    answer(m_hasCamera ? scanAnswer : noCameraAnswer);
}

void AddAccountDialog::chooseCode() {
    answer(codeAnswer);
}

QCoro::Task<QString> AddAccountDialog::ask(bool hasCamera) {
    Navigator *navigator = Navigator::instance();
    Route *route = navigator ? ScreenRegistry::createRoute(QString::fromLatin1(viewName),
                                                           {{QStringLiteral("hasCamera"), hasCamera}})
                             : nullptr;
    if (!route)
        co_return QString();
    const QVariant answer = co_await navigator->push(route);
    co_return answer.toString();
}

QCoro::Task<void> AddAccountDialog::run(QList<camera::CameraDescription> cameras,
                                        QPointer<AccountBloc> bloc) {
    const QString answer = co_await ask(!cameras.isEmpty());
    Navigator *navigator = Navigator::instance();
    Route *next = nullptr;
    if (answer == QLatin1String(scanAnswer) && !cameras.isEmpty()) {
        next =
            ScreenRegistry::createRoute(QStringLiteral("ScanQrScreen"),
                                        {{QStringLiteral("camera"), camera::toVariantMap(cameras.first())}});
    } else if (answer == QLatin1String(codeAnswer)) {
        std::optional<QString> token;
        if (bloc)
            token = co_await bloc->getDeviceToken();
        navigator = Navigator::instance();
        next =
            ScreenRegistry::createRoute(QStringLiteral("EnterCodeScreen"),
                                        {{QStringLiteral("token"), token ? QVariant(*token) : QVariant()}});
    }
    if (next && navigator)
        navigator->open(next);
    else
        delete next;
}

} // namespace qv
