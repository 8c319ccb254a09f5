// The C entry points of libquorvant-app.so, called by the embedder.
#include "main.h"
#include "shell/plugin_registrant.h"
#include "shell/single_instance.h"
#include "ui/settings/password/pin_confirmation_screen.h"
#include "utils/support/lock_state.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QCoro::Task<void> start(qv::SingleInstance *instance) {
    qv::MyApp *app = co_await qv::main();
    qv::installPinConfirmation();
    qv::lock_state::setShowPin([app = QPointer<qv::MyApp>(app)] {
        if (app)
            app->activate();
    });
    QObject::connect(instance, &qv::SingleInstance::activationRequested, app, [app] {
        qDebug("Activated by a later launch");
        app->activate();
    });
}

} // namespace

extern "C" Q_DECL_EXPORT void quorvant_register_plugins() {
    qv::registerPlugins();
}

extern "C" Q_DECL_EXPORT bool quorvant_main() {
    auto *instance = new qv::SingleInstance({}, {}, QCoreApplication::instance());
    if (!instance->claim())
        return false;
    start(instance);
    return true;
}
