#pragma once

#include <QObject>

#include <functional>

namespace qv::lock_state {

// Whether the app is locked behind the PIN after a time away. Kept down here so that parts
// which answer for the user outside the screens (the notification's buttons) can hold back
// until the PIN is in.
bool locked();
void setLocked(bool locked);

// Tells when a lock ends: unlocked() follows a setLocked(false) that ends a lock. Connect with a
// receiver of your own, so that the connection goes with it.
class Events : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void unlocked();
};
Events *events();

// Brings the app to the front, where its PIN is asked for while it is locked. The shell registers
// how (its window); until then, and in processes without a window, asking does nothing.
void setShowPin(std::function<void()> show);
void showPin();

} // namespace qv::lock_state
