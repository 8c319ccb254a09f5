// The C entry points of libquorvant-app.so, called by the embedder.
#include "shell/data_gate.h"
#include "shell/main.h"
#include "shell/plugin_registrant.h"
#include "shell/single_instance.h"
#include "ui/accounts/widgets/confirm_link_dialog.h"
#include "ui/settings/password/pin_confirmation_screen.h"
#include "utils/storage/data_lock.h"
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
    // The desktop starts the app with the otpauth:// link the user opened.
    const QStringList links = qv::SingleInstance::linksInArguments(QCoreApplication::arguments());
    if (!instance->claim(links)) {
        // Another instance has been asked to show itself (and given the links): this one is not
        // needed.
        if (!instance->dataHeld())
            return false;
        // Another process (quorvant-cli) holds the data: the start page says so and waits for
        // it, touching nothing meanwhile.
        qv::DataLock::keepOff(QStringLiteral("the data is held by another process"));
    }
    qv::IntroScreen::setDataGate(qv::dataGate(instance));
    // Links wait for the start-up (and its PIN) themselves; none is added without confirmation.
    QObject::connect(instance, &qv::SingleInstance::linkReceived, instance,
                     [](const QString &link) { qv::receiveOutsideLink(link); });
    for (const QString &link : links)
        qv::receiveOutsideLink(link);
    start(instance);
    return true;
}
