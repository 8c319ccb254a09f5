#pragma once

#include "ui/toolbar/tool_app_bar.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace qv {

class Route;

// An external account added without a camera: a pasted otpauth:// or otpauth-migration:// link,
// or a form (issuer, name, Base32 secret; algorithm, digits and period behind "Advanced"). Both
// are checked as a scanned link is and go the same way: to a new accounts list, which saves them.
// A refused entry names the field that is wrong; nothing is saved.
class AddExternalAccountScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::ToolAppBar *appBar READ appBar CONSTANT)
    // Localisation keys of the messages next to the fields; "" when the field is fine.
    Q_PROPERTY(QString linkError READ linkError NOTIFY errorsChanged)
    Q_PROPERTY(QString secretError READ secretError NOTIFY errorsChanged)
    Q_PROPERTY(QString labelError READ labelError NOTIFY errorsChanged)
    Q_PROPERTY(QString periodError READ periodError NOTIFY errorsChanged)
    Q_PROPERTY(QStringList algorithms READ algorithms CONSTANT)
    Q_PROPERTY(QVariantList digitChoices READ digitChoices CONSTANT)
public:
    // The name its view is registered under, and the only name a route of it carries.
    static constexpr const char *viewName = "AddExternalAccountScreen";
    static constexpr int defaultPeriod = 30;

    explicit AddExternalAccountScreen(QObject *parent = nullptr);
    static Route *newRoute();

    ToolAppBar *appBar() const { return m_appBar; }
    QString linkError() const { return m_linkError; }
    QString secretError() const { return m_secretError; }
    QString labelError() const { return m_labelError; }
    QString periodError() const { return m_periodError; }
    static QStringList algorithms();
    static QVariantList digitChoices();

    // The pasted link. True when it was taken (and handed on).
    Q_INVOKABLE bool submitLink(const QString &link);
    // The form. True when it was taken (and handed on).
    Q_INVOKABLE bool submitForm(const QString &issuer, const QString &name, const QString &secret,
                                const QString &algorithm, int digits, const QString &period);

    // The otpauth://totp/ link of the form's values (issuer and name percent-encoded, so that a
    // ":" or "@" in them stays theirs); nothing is checked here.
    static QString formLink(const QString &issuer, const QString &name, const QString &secret,
                            const QString &algorithm, int digits, const QString &period);

Q_SIGNALS:
    void errorsChanged();

private:
    void setErrors(QString link, QString secret, QString label, QString period);

    ToolAppBar *m_appBar;
    QString m_linkError;
    QString m_secretError;
    QString m_labelError;
    QString m_periodError;
};

} // namespace qv
