#pragma once

#include <QObject>

namespace qv {

// Return and Enter press the focused button, as Space does, in every view of the app: keyboard
// users reach each control with Tab and activate it where they are.
class KeyActivation : public QObject {
    Q_OBJECT
public:
    // Watches the application's windows from now on (once per process).
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace qv
