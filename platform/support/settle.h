#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariant>

// The end of the waits in platform/support/wait.h, apart so that the embedder, which runs the
// event loop, needs no coroutine library.
namespace qv::wait {

namespace detail {

inline constexpr const char *quittingProperty = "qvWaitsEnded";

// Ends the wait when the event loop quits, or at once when it has quit already.
template <typename End> void endOnQuit(QTimer &wake, End end) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, &wake, end);
    if (app->property(quittingProperty).toBool())
        end();
}

} // namespace detail

// For the shell, once the event loop has returned.
inline void settle() {
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(detail::quittingProperty, true);
    QElapsedTimer turning;
    turning.start();
    while (turning.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace qv::wait
