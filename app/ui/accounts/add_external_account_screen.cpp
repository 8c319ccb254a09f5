/*
 * Turns a pasted link or a filled-in form into a link preview that is handed on. Both ways go
 * through previewLink, and handOverLink runs only for a usable preview, after the error texts are
 * emptied. The form checks its own fields first, then builds a link from them. Errors are set four
 * at a time, so a message from an earlier attempt does not linger beside a new one.
 */
#include "ui/accounts/add_external_account_screen.h"

#include "navigation/navigator.h"
#include "ui/accounts/widgets/confirm_link_dialog.h"
#include "ui/toolbar/tool_app_bar.h"
#include "utils/support/base32.h"
#include "utils/support/otp_generator.h"

#include <QUrl>

namespace qv {

namespace {

// Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing: "a:b" becomes
// "a%3Ab", and other scripts become escaped UTF-8 bytes.
QString encoded(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

Route *AddExternalAccountScreen::newRoute() {
    return new Route(QString::fromLatin1(viewName), Route::Page, new AddExternalAccountScreen);
}

AddExternalAccountScreen::AddExternalAccountScreen(QObject *parent)
    : QObject(parent)
    , m_appBar(new ToolAppBar(QStringLiteral("main.add_text.title"), this)) {}

QStringList AddExternalAccountScreen::algorithms() {
    return {QStringLiteral("SHA1"), QStringLiteral("SHA256"), QStringLiteral("SHA512")};
}

QVariantList AddExternalAccountScreen::digitChoices() {
    return {6, 7, 8};
}

void AddExternalAccountScreen::setErrors(QString link, QString secret, QString label, QString period) {
    // One signal serves all four texts; an unchanged set emits nothing, so bindings are not
    // evaluated again.
    if (link == m_linkError && secret == m_secretError && label == m_labelError && period == m_periodError)
        return;
    m_linkError = std::move(link);
    m_secretError = std::move(secret);
    m_labelError = std::move(label);
    m_periodError = std::move(period);
    Q_EMIT errorsChanged();
}

bool AddExternalAccountScreen::submitLink(const QString &link) {
    if (link.trimmed().isEmpty()) {
        setErrors(QStringLiteral("main.add_text.link_empty"), {}, {}, {});
        return false;
    }
    const LinkPreview preview = previewLink(link);
    if (!preview.usable()) {
        // A preview can be unusable without naming a refusal; it then counts as unreadable.
        setErrors(refusalText(preview.refusal.value_or(ExternalRefusal::Unreadable)), {}, {}, {});
        return false;
    }
    setErrors({}, {}, {}, {});
    handOverLink(preview.handOver);
    return true;
}

QString AddExternalAccountScreen::formLink(const QString &issuer, const QString &name, const QString &secret,
                                           const QString &algorithm, int digits, const QString &period) {
    // Only the bare colon separates the two parts: issuer "A:B" and name "c" give "A%3AB:c". With
    // an empty issuer the label starts with that colon and the issuer parameter is left out.
    QString link = QStringLiteral("otpauth://totp/") + encoded(issuer) + QLatin1Char(':') + encoded(name) +
                   QStringLiteral("?secret=") + encoded(secret);
    if (!issuer.isEmpty())
        link += QStringLiteral("&issuer=") + encoded(issuer);
    link += QStringLiteral("&algorithm=") + encoded(algorithm) + QStringLiteral("&digits=") +
            QString::number(digits) + QStringLiteral("&period=") + encoded(period);
    return link;
}

bool AddExternalAccountScreen::submitForm(const QString &issuer, const QString &name, const QString &secret,
                                          const QString &algorithm, int digits, const QString &period) {
    const QString issuerText = issuer.trimmed();
    const QString nameText = name.trimmed();
    QString secretError, labelError, periodError;
    const std::optional<QString> normalized = normalizedOtpSecret(secret);
    if (secret.trimmed().isEmpty())
        secretError = QStringLiteral("main.add_text.secret_empty");
    else if (!normalized)
        secretError = QStringLiteral("main.add_text.secret_invalid");
    // Either one is enough to tell the account apart in the form; only both blank is refused.
    if (issuerText.isEmpty() && nameText.isEmpty())
        labelError = QStringLiteral("main.add_text.label_empty");
    // A blank period is no error: it becomes "30".
    const QString periodText = period.trimmed().isEmpty() ? QString::number(defaultPeriod) : period.trimmed();
    // The period's message also carries a bad algorithm or digit count, but only when the period
    // itself passes.
    const std::optional<qint64> seconds = parseDecimalInteger(periodText);
    if (!seconds || !isOtpPeriodInRange(*seconds))
        periodError = QStringLiteral("main.add_text.period_invalid");
    else if (!algorithms().contains(algorithm) || !digitChoices().contains(digits))
        periodError = QStringLiteral("main.add_text.link_out_of_range");
    // The checks above do not return early, so one press shows the messages of several wrong
    // fields together.
    if (!secretError.isEmpty() || !labelError.isEmpty() || !periodError.isEmpty()) {
        setErrors({}, secretError, labelError, periodError);
        return false;
    }
    // The link is read back as any link is: what the form makes passes the same checks.
    const LinkPreview preview =
        previewLink(formLink(issuerText, nameText, *normalized, algorithm, digits, periodText));
    if (!preview.usable()) {
        const ExternalRefusal why = preview.refusal.value_or(ExternalRefusal::Unreadable);
        // A refusal about the secret goes next to the secret field; other refusals use the link's
        // message, although no link was pasted.
        const bool secretWrong = why == ExternalRefusal::BadSecret || why == ExternalRefusal::NoSecret;
        setErrors(secretWrong ? QString() : refusalText(why), secretWrong ? refusalText(why) : QString(), {},
                  {});
        return false;
    }
    setErrors({}, {}, {}, {});
    handOverLink(preview.handOver);
    return true;
}

} // namespace qv
