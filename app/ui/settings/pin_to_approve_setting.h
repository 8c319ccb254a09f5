#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

namespace qv {

// The setting "every sign-in approval asks for the PIN" (off unless stored as "true"). Shown on
// the settings screen while a PIN is set; without a PIN it has no effect.
class PinToApproveSetting : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY checkedChanged)
public:
    // Starts reading the stored choice.
    explicit PinToApproveSetting(QObject *parent = nullptr);

    bool checked() const { return m_checked; }
    // Stores the choice; a write that fails puts the switch back.
    void setChecked(bool checked);

    QCoro::Task<void> load();
    QCoro::Task<void> store(bool checked);

Q_SIGNALS:
    void checkedChanged();

private:
    bool m_checked = false;
    // Bumped by every choice, so a read that finishes after a choice does not undo it.
    int m_revision = 0;
};

} // namespace qv
