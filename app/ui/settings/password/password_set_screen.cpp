/*
 * Collects a new PIN twice from the on-screen keypad and stores it once both entries agree. Keypad
 * events reach keyboardClicked, which edits whichever buffer has the focus or, on Next, validates
 * both and starts save(). The two buffers live as long as the screen and are not shared with what
 * is handed out, so they can be overwritten in place. m_saving keeps a second save from starting
 * while one is awaited.
 */
#include "ui/settings/password/password_set_screen.h"

#include "navigation/navigator.h"
#include "ui/bloc/account_bloc.h"
#include "ui/settings/auto_lock.h"
#include "ui/settings/password/password_screen.h"
#include "ui/settings/password/pin_text.h"
#include "ui/toolbar/tool_app_bar.h"

#include <QDebug>

namespace qv {

Route *PasswordSetScreen::newRoute(AccountBloc *bloc) {
    return new Route(QString::fromLatin1(viewName), Route::Page, new PasswordSetScreen(bloc));
}

PasswordSetScreen::PasswordSetScreen(AccountBloc *bloc, QObject *parent)
    : QObject(parent)
    , m_bloc(bloc)
    , m_appBar(new ToolAppBar(QStringLiteral("settings.password.set_password"), this))
    , m_keyboard(new PasswordKeyboard({}, this))
    , m_pin(pin::newBuffer())
    , m_repeat(pin::newBuffer()) {
    m_keyboard->setOnClick([this](BtnTypes type, const QString &value) { keyboardClicked(type, value); });
    m_keyboard->setActionLabel(QStringLiteral("settings.password.next_button"));
    m_keyboard->setShowBackspace(true);
}

PasswordSetScreen::~PasswordSetScreen() {
    pin::wipe(m_pin);
    pin::wipe(m_repeat);
}

void PasswordSetScreen::focusField(int field) {
    // Any number other than the two fields' own becomes NoField, and then digits and backspace do
    // nothing.
    const Focus focus = field == PinField ? PinField : field == RepeatField ? RepeatField : NoField;
    if (focus == m_focus)
        return;
    m_focus = focus;
    Q_EMIT changed();
}

void PasswordSetScreen::keyboardClicked(BtnTypes type, const QString &value) {
    switch (type) {
    case BtnTypes::NUMBER:
        digit(value);
        break;
    case BtnTypes::BACKSPACE:
        backspace();
        break;
    case BtnTypes::NEXT:
        next();
        break;
    case BtnTypes::CANCEL:
        break;
    }
}

void PasswordSetScreen::digit(const QString &value) {
    QString *field = m_focus == PinField ? &m_pin : m_focus == RepeatField ? &m_repeat : nullptr;
    // A full field ignores further digits.
    if (!field || field->size() >= maxPinLength)
        return;
    // The buffer reserves 32 characters and the limit is 16, so this never reallocates and leaves
    // no old copy of the digits in freed memory.
    field->append(value);
    Q_EMIT changed();
}

void PasswordSetScreen::backspace() {
    QString *field = m_focus == PinField ? &m_pin : m_focus == RepeatField ? &m_repeat : nullptr;
    if (!field || field->isEmpty())
        return;
    (*field)[field->size() - 1] = QChar(0);
    // The digit was zeroed beforehand because chop only shortens the text and would leave the
    // character in the buffer.
    field->chop(1);
    Q_EMIT changed();
}

void PasswordSetScreen::next() {
    // Messages appear only here, never while typing.
    if (m_pin.size() < minLength)
        m_pinError = QStringLiteral("settings.password.validation_length");
    else if (m_pin.size() > maxPinLength)
        m_pinError = QStringLiteral("settings.password.validation_big");
    else
        m_pinError.clear();
    // Checked whatever the length check said, so both messages can show at once: 123 and 124 are
    // too short and also differ.
    m_repeatError = pin::constantTimeEquals(m_repeat, m_pin)
                        ? QString()
                        : QStringLiteral("settings.password.validation_match");
    Q_EMIT changed();
    if (!m_pinError.isEmpty() || !m_repeatError.isEmpty() || !m_bloc || m_saving)
        return;
    save();
}

// Waited for: a PIN that did not reach the disk (a full one) must not look set. The settings
// screen learns of the PIN from the controller.
QCoro::Task<void> PasswordSetScreen::save() {
    QPointer<PasswordSetScreen> self = this;
    m_saving = true;
    try {
        // A copy of its own, so that the field's buffer stays unshared and is wiped in place.
        co_await m_bloc->setUserPassword(QString(m_pin.constData(), m_pin.size()));
    } catch (const std::exception &e) {
        qWarning().noquote() << "The PIN was not saved:" << e.what();
        if (self) {
            m_saving = false;
            m_pinError = QStringLiteral("settings.password.save_failed");
            Q_EMIT changed();
        }
        co_return;
    }
    // The PIN is stored by now, so this runs even if the screen was closed during the wait.
    AutoLock::pinChanged();
    if (!self)
        co_return;
    m_saving = false;
    // Only a screen whose parent is a route can close itself here; the true is the page's result.
    auto *route = qobject_cast<Route *>(parent());
    if (Navigator *navigator = Navigator::instance(); route && navigator)
        navigator->remove(route, true);
}

} // namespace qv
