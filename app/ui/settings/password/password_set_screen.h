#pragma once

#include "ui/bloc/account_bloc.h"
#include "ui/toolbar/tool_app_bar.h"
#include "ui/widgets/password_board.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace qv {

class Route;

// The PIN setup screen: the PIN typed twice on the screen's own keypad into two fields that
// only that keypad fills; Next validates both and stores the PIN through the controller it was
// given (the settings screen's), then closes with true.
//
// The field contents stay here; views see their lengths only. They are overwritten when the
// screen goes away.
class PasswordSetScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ToolAppBar *appBar READ appBar CONSTANT)
    Q_PROPERTY(qv::PasswordKeyboard *keyboard READ keyboard CONSTANT)
    Q_PROPERTY(int pinLength READ pinLength NOTIFY changed)
    Q_PROPERTY(int repeatLength READ repeatLength NOTIFY changed)
    Q_PROPERTY(int focus READ focus NOTIFY changed)
    // Localisation keys of the validation messages; empty: no message.
    Q_PROPERTY(QString pinError READ pinError NOTIFY changed)
    Q_PROPERTY(QString repeatError READ repeatError NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "PasswordSetScreen";
    // Which field receives the keypad's input.
    enum Focus { NoField = 0, PinField = 1, RepeatField = 2 };
    Q_ENUM(Focus)

    static constexpr int minLength = 4;
    static constexpr int maxPinLength = 16;

    // `bloc` stays its owner's; the screen only uses it while both live.
    explicit PasswordSetScreen(AccountBloc *bloc, QObject *parent = nullptr);
    // A page of a new screen; the new PIN is saved through `bloc`, the opener's.
    static Route *newRoute(AccountBloc *bloc);
    ~PasswordSetScreen() override;

    AccountBloc *bloc() const { return m_bloc; }
    ToolAppBar *appBar() const { return m_appBar; }
    PasswordKeyboard *keyboard() const { return m_keyboard; }

    int pinLength() const { return int(m_pin.size()); }
    int repeatLength() const { return int(m_repeat.size()); }
    int focus() const { return m_focus; }
    QString pinError() const { return m_pinError; }
    QString repeatError() const { return m_repeatError; }
    int maxLength() const { return maxPinLength; }

    // Tapping a field gives it the focus; so does opening the screen for the first one.
    Q_INVOKABLE void focusField(int field);

    // The keypad's onClick.
    void keyboardClicked(BtnTypes type, const QString &value);

Q_SIGNALS:
    void changed();

private:
    void digit(const QString &value);
    void backspace();
    // Validates both fields; stores the PIN and closes the screen when both are valid.
    void next();
    QCoro::Task<void> save();

    QPointer<AccountBloc> m_bloc;
    bool m_saving = false;
    ToolAppBar *m_appBar;
    PasswordKeyboard *m_keyboard;
    QString m_pin;
    QString m_repeat;
    Focus m_focus = PinField;
    QString m_pinError;
    QString m_repeatError;
};

} // namespace qv
