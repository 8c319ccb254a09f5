#pragma once

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace qv {

// The moment the first screen the user waits for (the accounts list or the PIN lock) is on the
// display. Work that a screen starts with itself but that its picture does not need (the push
// service: its bus connection, the relay token call, loading the HTTP client) waits for it, so
// the first frame does not wait for that work.
class FirstFrame : public QObject {
    Q_OBJECT
public:
    // Past this the waiting work starts anyway: a window that starts hidden shows no frame.
    static constexpr int limitMs = 1000;

    // The shell: a first frame is coming.
    static void expect();
    // The shell: it is on the display.
    static void shown();
    // Completes when the first frame is shown, or at once when none is expected (a process
    // without the shell, such as a test of a screen) or it already was.
    static QCoro::Task<void> passed();

Q_SIGNALS:
    void done();

private:
    FirstFrame();
    static FirstFrame &instance();

    bool m_pending = false;
    QTimer m_limit;
};

} // namespace qv
