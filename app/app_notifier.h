#pragma once

#include <QObject>

namespace qv {

// The app-wide notifier: its value means nothing, only its change does. Whoever has stored new
// customer parameters inverts it; the application root then rebuilds its theme, and every
// screen on the stack is repainted without being rebuilt.
class AppNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)
public:
    using QObject::QObject;

    bool value() const { return m_value; }
    // Listeners hear of a change only, not of a write of the same value.
    void setValue(bool value);
    void invert() { setValue(!m_value); }

Q_SIGNALS:
    void valueChanged(bool value);

private:
    bool m_value = false;
};

// The process-wide notifier, made on first use with the value false.
AppNotifier &appNotifier();

} // namespace qv
