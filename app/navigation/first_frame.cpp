/*
 * Holds the coroutines waiting in passed() from expect() until done(), which shown() emits when
 * called by the shell or by the expired timer.
 */
#include "navigation/first_frame.h"

#include <QCoreApplication>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace qv {

FirstFrame::FirstFrame() {
    m_limit.setSingleShot(true);
    m_limit.setInterval(limitMs);
    connect(&m_limit, &QTimer::timeout, this, &FirstFrame::shown);
}

FirstFrame &FirstFrame::instance() {
    // The application deletes the object as its child; the QPointer then reads null instead of
    // dangling.
    static QPointer<FirstFrame> frame;
    if (!frame) {
        frame = new FirstFrame;
        frame->setParent(QCoreApplication::instance());
    }
    return *frame;
}

void FirstFrame::expect() {
    FirstFrame &frame = instance();
    frame.m_pending = true;
    frame.m_limit.start();
}

void FirstFrame::shown() {
    FirstFrame &frame = instance();
    frame.m_limit.stop();
    if (!frame.m_pending)
        return;
    frame.m_pending = false;
    Q_EMIT frame.done();
}

QCoro::Task<void> FirstFrame::passed() {
    FirstFrame &frame = instance();
    // Once done() has gone out, waiting for it would suspend the caller until a later expect() and
    // shown().
    if (!frame.m_pending)
        co_return;
    co_await qCoro(&frame, &FirstFrame::done);
}

} // namespace qv
