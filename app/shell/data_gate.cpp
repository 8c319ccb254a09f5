/*
 * Lets a start that was held up by another process's lock go on once the lock can be taken. An
 * empty result lets the start page proceed, a text is what it shows while it waits.
 */
#include "shell/data_gate.h"

#include "app_notifier.h"
#include "main.h"
#include "shell/single_instance.h"
#include "ui/utils/customer_params.h"
#include "utils/storage/data_lock.h"
#include "utils/support/tr.h"

#include <QDebug>
#include <QPointer>

namespace qv {

QString dataHeldText(std::optional<qint64> pid) {
    return pid ? qv::tr("intro.data_held").arg(*pid) : qv::tr("intro.data_held_other");
}

namespace {

QCoro::Task<std::optional<QString>> openData(QPointer<SingleInstance> instance) {
    if (!DataLock::keptOff())
        co_return std::nullopt;
    // An instance that is gone counts as not claimed, and the text then names no process.
    if (!instance || !instance->retryClaim()) {
        const QString text = dataHeldText(instance ? instance->holderPid() : std::nullopt);
        DataLock::keepOff(text);
        co_return text;
    }
    // Has to come before the load below, which reads the stored data.
    DataLock::keepOff(std::nullopt);
    // The start left the stored look and language alone while the data was not ours.
    try {
        co_await CustomerParams::init();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Customer parameters not loaded:" << e.what();
    }
    MyApp::localeResolved(MyApp::systemLocaleText());
    appNotifier().invert();
    co_return std::nullopt;
}

} // namespace

// The weak pointer lets the gate outlive the instance.
IntroScreen::DataGate dataGate(SingleInstance *instance) {
    return [instance = QPointer<SingleInstance>(instance)] { return openData(instance); };
}

} // namespace qv
