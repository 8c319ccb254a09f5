#include "ui/widgets/password_board.h"

#include "ui/widgets/password_dots_widget.h"
#include "ui/widgets/qr_code_widget.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <mutex>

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

void registerWidgetTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterUncreatableMetaObject(password_board::staticMetaObject, "Quorvant", 1, 0, "BtnTypes",
                                         QStringLiteral("an enumeration"));
        qmlRegisterUncreatableType<PasswordKeyboard>("Quorvant", 1, 0, "PasswordKeyboardModel",
                                                     QStringLiteral("made by C++"));
        qmlRegisterUncreatableType<PasswordDotsWidget>("Quorvant", 1, 0, "PasswordDotsModel",
                                                       QStringLiteral("made by C++"));
        qmlRegisterType<QrCodeWidget>("Quorvant", 1, 0, "QrCode");
    });
}

} // namespace qv

// Before any view is loaded: at application start, or at once when the library comes later.
static void qvRegisterWidgetTypes() {
    qv::registerWidgetTypes();
}
Q_COREAPP_STARTUP_FUNCTION(qvRegisterWidgetTypes)
