/*
 * Decides which taps on the keypad count and passes those to one callback. The setters skip
 * unchanged values and otherwise emit the shared changed() signal, so the view refreshes on real
 * changes only. press() judges a tap by the labels and flags that the setters left behind.
 */
#include "ui/widgets/password_board.h"

namespace qv {

PasswordKeyboard::PasswordKeyboard(OnClick onClick, QObject *parent)
    : QObject(parent)
    , m_onClick(std::move(onClick)) {}

void PasswordKeyboard::setCancelLabel(const QString &key) {
    if (key == m_cancelLabel)
        return;
    m_cancelLabel = key;
    Q_EMIT changed();
}

void PasswordKeyboard::setActionLabel(const QString &key) {
    if (key == m_actionLabel)
        return;
    m_actionLabel = key;
    Q_EMIT changed();
}

void PasswordKeyboard::setShowBackspace(bool show) {
    if (show == m_showBackspace)
        return;
    m_showBackspace = show;
    Q_EMIT changed();
}

void PasswordKeyboard::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT changed();
}

void PasswordKeyboard::setWaitSeconds(int seconds) {
    // A negative wait counts as 0. The wait is for display: press() does not look at it, so
    // blocking the digits takes setEnabled(false).
    seconds = qMax(0, seconds);
    if (seconds == m_waitSeconds)
        return;
    m_waitSeconds = seconds;
    Q_EMIT changed();
}

QString PasswordKeyboard::waitText() const {
    // Seconds are padded to two digits: 125 gives "2:05" and 0 gives "0:00".
    return QStringLiteral("%1:%2").arg(m_waitSeconds / 60).arg(m_waitSeconds % 60, 2, 10, QLatin1Char('0'));
}

bool PasswordKeyboard::press(int type, const QString &value) {
    bool accepted = false;
    switch (static_cast<BtnTypes>(type)) {
    case BtnTypes::NUMBER:
        accepted = m_enabled && value.size() == 1 && value.at(0) >= QLatin1Char('0') &&
                   value.at(0) <= QLatin1Char('9');
        break;
    case BtnTypes::BACKSPACE:
        accepted = m_enabled && m_showBackspace;
        break;
    case BtnTypes::CANCEL:
        // An action label turns cancel off, so the two keys are never accepted in the same state.
        accepted = !m_cancelLabel.isEmpty() && m_actionLabel.isEmpty();
        break;
    case BtnTypes::NEXT:
        accepted = !m_actionLabel.isEmpty();
        break;
    }
    if (!accepted || !m_onClick)
        return false;
    const BtnTypes kind = static_cast<BtnTypes>(type);
    m_onClick(kind, kind == BtnTypes::NUMBER ? value : QString());
    return true;
}

} // namespace qv
