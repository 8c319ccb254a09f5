#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace qv {

namespace password_board {
Q_NAMESPACE
// The kind of a key press on a PIN keypad. NUMBER carries its digit as a one-character text, the
// others the empty text. NEXT is the action key of the PIN setup keypad.
enum class BtnTypes { NUMBER, CANCEL, BACKSPACE, NEXT };
Q_ENUM_NS(BtnTypes)
} // namespace password_board

using password_board::BtnTypes;

// The numeric keypad of the PIN screens: digits 1-9 in three rows, then a fourth row of
// [cancel | 0 | backspace] on the PIN entry screen, or [backspace | 0 | action] when an action
// label is set (the PIN setup screen). The view lays the keys out and forwards every tap to
// press(); which presses count is decided here, so a disabled keypad stays disabled whatever the
// view does.
class PasswordKeyboard : public QObject {
    Q_OBJECT
    // Localisation keys (the view looks them up): the cancel key's label, and the action key's.
    Q_PROPERTY(QString cancelLabel READ cancelLabel WRITE setCancelLabel NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel WRITE setActionLabel NOTIFY changed)
    Q_PROPERTY(bool showBackspace READ showBackspace WRITE setShowBackspace NOTIFY changed)
    // Digit and backspace keys accept presses; cancel and action keys always do.
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    // While the keypad is locked after wrong PINs: the whole seconds left (0: not locked), and
    // the same as "m:ss" for the countdown shown above the keys.
    Q_PROPERTY(int waitSeconds READ waitSeconds WRITE setWaitSeconds NOTIFY changed)
    Q_PROPERTY(QString waitText READ waitText NOTIFY changed)
public:
    using OnClick = std::function<void(BtnTypes type, const QString &value)>;

    explicit PasswordKeyboard(OnClick onClick = {}, QObject *parent = nullptr);

    void setOnClick(OnClick onClick) { m_onClick = std::move(onClick); }

    QString cancelLabel() const { return m_cancelLabel; }
    void setCancelLabel(const QString &key);
    QString actionLabel() const { return m_actionLabel; }
    void setActionLabel(const QString &key);
    bool showBackspace() const { return m_showBackspace; }
    void setShowBackspace(bool show);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int waitSeconds() const { return m_waitSeconds; }
    void setWaitSeconds(int seconds);
    QString waitText() const;

    // A key was tapped. `type` is a BtnTypes value; a press the keypad does not accept right
    // now (a disabled digit, a hidden backspace, anything but a single digit for NUMBER) is
    // dropped. Returns whether it reached onClick.
    Q_INVOKABLE bool press(int type, const QString &value = {});

Q_SIGNALS:
    void changed();

private:
    OnClick m_onClick;
    QString m_cancelLabel;
    QString m_actionLabel;
    bool m_showBackspace = false;
    bool m_enabled = true;
    int m_waitSeconds = 0;
};

} // namespace qv
