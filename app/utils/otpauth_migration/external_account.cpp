/*
 * Turns an otpauth link or a migration entry into an ExternalAccount, or refuses it with a reason.
 * A link is first cut into scheme, host, path and query, with path and query left encoded until
 * they have been split further. Both readers then share the algorithm check, the range limits, the
 * secret normalisation and the "algorithm:digits:period" text. They run these checks in different
 * orders, so input with several faults can get a different reason from each. No state is kept
 * between calls.
 */
#include "utils/otpauth_migration/external_account.h"

#include "utils/otpauth_migration/percent_codec.h"
#include "utils/support/base32.h"
#include "utils/support/otp_generator.h"

#include <QHash>
#include <QStringList>
#include <QTextCodec>

namespace qv {

namespace {

// Percent-decoding that fails on a broken escape or on bytes that are not UTF-8, instead of
// guessing.
std::optional<QString> decodeComponent(QStringView text, bool plusIsBlank = false) {
    const auto bytes = percentDecode(text.toUtf8(), plusIsBlank);
    if (!bytes)
        return std::nullopt;
    QTextCodec::ConverterState state;
    const QString decoded =
        QTextCodec::codecForMib(106)->toUnicode(bytes->constData(), bytes->size(), &state);
    // Both counters matter: invalidChars reports bad sequences, remainingChars a character cut off
    // at the end. "%C3" alone is refused by the second, while "%C3%A9" decodes to one letter.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return decoded;
}

struct UriParts {
    QString scheme;
    QString host;
    QString path;  // still percent-encoded
    QString query; // still percent-encoded
};

// Splits a hierarchical URI (scheme "://" authority path ["?" query] ["#" fragment]).
std::optional<UriParts> splitUri(const QString &text) {
    const int colon = text.indexOf(QLatin1Char(':'));
    // Refuses a text without a colon as well as one with an empty scheme, such as "://totp".
    if (colon <= 0)
        return std::nullopt;
    UriParts parts;
    parts.scheme = text.left(colon);
    for (int i = 0; i < parts.scheme.size(); ++i) {
        const char16_t c = parts.scheme.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        // A scheme must start with a letter; digits, "+", "-" and "." count only from the second
        // character on.
        if (!letter && !(i > 0 && other))
            return std::nullopt;
    }
    QStringView rest = QStringView(text).mid(colon + 1);
    // The fragment goes before anything else is split, so the authority loop below needs to stop
    // only at "/" and "?". An unencoded "#" therefore ends the query too.
    const int hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest = rest.left(hash);
    if (!rest.startsWith(QLatin1String("//")))
        return std::nullopt;
    rest = rest.mid(2);
    int authorityEnd = 0;
    while (authorityEnd < rest.size() && rest.at(authorityEnd) != u'/' && rest.at(authorityEnd) != u'?')
        ++authorityEnd;
    QStringView authority = rest.left(authorityEnd);
    rest = rest.mid(authorityEnd);
    // User info and port are dropped, leaving the bare host: "user@totp:80" becomes "totp".
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);
    const int port = authority.indexOf(QLatin1Char(':'));
    if (port >= 0)
        authority = authority.left(port);
    const auto host = decodeComponent(authority);
    if (!host)
        return std::nullopt;
    parts.host = *host;
    const int question = rest.indexOf(QLatin1Char('?'));
    parts.path = (question >= 0 ? rest.left(question) : rest).toString();
    if (question >= 0)
        parts.query = rest.mid(question + 1).toString();
    return parts;
}

// Query parameters, decoded as form fields; a name given twice keeps its last value.
std::optional<QHash<QString, QString>> queryParameters(const QString &query) {
    QHash<QString, QString> parameters;
    for (const QStringView pair : QStringView(query).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "a=b=c" gives "a" the value "b=c". A name without "="
        // is stored with an empty value and still counts as present.
        const int eq = pair.indexOf(QLatin1Char('='));
        const auto name = decodeComponent(eq >= 0 ? pair.left(eq) : pair, true);
        const auto value = decodeComponent(eq >= 0 ? pair.mid(eq + 1) : QStringView(), true);
        if (!name || !value)
            return std::nullopt;
        parameters.insert(*name, *value);
    }
    return parameters;
}

// Returning nullopt_t lets a reader report the reason and return in one statement. The reason may
// be null, and it is written only on refusal, so a success leaves the caller's value untouched.
std::nullopt_t refuse(ExternalRefusal *why, ExternalRefusal reason) {
    if (why)
        *why = reason;
    return std::nullopt;
}

QString parameterText(const QString &algorithm, const QString &digits, const QString &period) {
    return algorithm + QLatin1Char(':') + digits + QLatin1Char(':') + period;
}

} // namespace

// Built from issuer and name alone, so changing how the readers below split a label also changes
// the input of the id.
QString ExternalAccount::accountId() const {
    return externalAccountId(issuer, name);
}

namespace {

// Digits and period of a link as decimal integers within the ranges codes are made for; the
// texts themselves are stored as the link writes them.
bool inRange(const QString &digits, const QString &period) {
    const std::optional<qint64> d = parseDecimalInteger(digits);
    const std::optional<qint64> p = parseDecimalInteger(period);
    return d && p && isOtpDigitsInRange(*d) && isOtpPeriodInRange(*p);
}

} // namespace

// Case is ignored but the spelling is not: "sha256" passes, "SHA-256" does not.
bool isSupportedOtpAlgorithm(const QString &algorithm) {
    const QString upper = algorithm.toUpper();
    return upper == QLatin1String("SHA1") || upper == QLatin1String("SHA256") ||
           upper == QLatin1String("SHA512");
}

std::optional<ExternalAccount> readOtpauthLink(const QString &link, ExternalRefusal *why) {
    const auto unreadable = [why] { return refuse(why, ExternalRefusal::Unreadable); };
    const auto uri = splitUri(link);
    if (!uri || uri->scheme.toLower() != QLatin1String("otpauth"))
        return unreadable();
    const QString type = uri->host.toLower();
    // The type is judged before the query is decoded, so a hotp or steam link gets its own reason
    // even when its query is broken.
    if (type == QLatin1String("hotp"))
        return refuse(why, ExternalRefusal::Hotp);
    if (type == QLatin1String("steam"))
        return refuse(why, ExternalRefusal::Steam);
    if (type != QLatin1String("totp"))
        return unreadable();
    const auto query = queryParameters(uri->query);
    if (!query)
        return unreadable();

    ExternalAccount account;
    account.issuer = query->value(QStringLiteral("issuer"));
    // The label is split where the link itself writes ":", so an encoded colon stays in its piece.
    const QStringList pieces = uri->path.split(QLatin1Char(':'));
    if (pieces.size() == 2) {
        const auto name = decodeComponent(pieces.at(1));
        if (!name)
            return unreadable();
        account.name = *name;
        // The issuer parameter wins over the label. Without it, "/Example:alice" gives issuer
        // "Example" and name "alice".
        if (account.issuer.isEmpty()) {
            const auto issuer = decodeComponent(QStringView(pieces.at(0)).mid(1));
            if (!issuer)
                return unreadable();
            account.issuer = *issuer;
        }
    } else if (pieces.size() > 2) {
        // With more than one written colon only the first piece is used: "/A:B:C" gives issuer "A"
        // and an empty name, or name "A" when the query names an issuer.
        const auto first = decodeComponent(QStringView(pieces.at(0)).mid(1));
        if (!first)
            return unreadable();
        if (account.issuer.isEmpty()) {
            account.issuer = *first;
            account.name.clear();
        } else {
            account.name = *first;
        }
    } else {
        const auto label = decodeComponent(pieces.at(0));
        if (!label)
            return unreadable();
        const QStringList parts = label->split(QLatin1Char('@'));
        if (parts.size() == 2) {
            account.name = parts.at(0).mid(1);
            if (account.issuer.isEmpty())
                account.issuer = parts.at(1);
        } else if (account.issuer.isEmpty()) {
            account.issuer = parts.at(0).mid(1);
            account.name.clear();
        } else {
            account.name = parts.at(0).mid(1);
        }
    }

    // An absent secret is told apart from one that cannot be normalised; "secret=" counts as
    // present and goes on to the next check.
    if (!query->contains(QStringLiteral("secret")))
        return refuse(why, ExternalRefusal::NoSecret);
    const std::optional<QString> secret = normalizedOtpSecret(query->value(QStringLiteral("secret")));
    if (!secret)
        return refuse(why, ExternalRefusal::BadSecret);
    account.secret = *secret;
    // Defaults apply only to absent parameters, giving "sha1:6:30" for a link that names none. An
    // empty "algorithm=" is refused as unsupported.
    const QString algorithm = query->value(QStringLiteral("algorithm"), QStringLiteral("sha1"));
    const QString digits = query->value(QStringLiteral("digits"), QStringLiteral("6"));
    const QString period = query->value(QStringLiteral("period"), QStringLiteral("30"));
    if (!isSupportedOtpAlgorithm(algorithm))
        return refuse(why, ExternalRefusal::Unsupported);
    if (!inRange(digits, period))
        return refuse(why, ExternalRefusal::OutOfRange);
    account.parameters = parameterText(algorithm, digits, period);
    return account;
}

std::optional<ExternalAccount> readMigrationEntry(const MigrationEntry &entry, ExternalRefusal *why) {
    ExternalAccount account;
    account.issuer = entry.issuer;
    account.name = entry.name;
    if (account.issuer.isEmpty()) {
        // The name is kept as well, so an entry without an issuer carries the same text in both
        // fields.
        account.issuer = account.name;
    } else if (account.name.size() > account.issuer.size() &&
               account.name.startsWith(account.issuer + QLatin1Char(':'))) {
        // Removes a repeated issuer: with issuer "Example", "Example:alice" becomes "alice". The
        // match is case-sensitive, and a name of just "Example:" ends up empty.
        account.name = account.name.mid(account.issuer.size() + 1);
    }
    // Unlike in a link, an empty algorithm here means the default.
    const QString algorithm = entry.algorithm.isEmpty() ? QStringLiteral("sha1") : entry.algorithm;
    if (!isSupportedOtpAlgorithm(algorithm))
        return refuse(why, ExternalRefusal::Unsupported);
    if (!isOtpDigitsInRange(entry.digits) || !isOtpPeriodInRange(entry.period))
        return refuse(why, ExternalRefusal::OutOfRange);
    const std::optional<QString> secret = normalizedOtpSecret(entry.secret);
    if (!secret)
        return refuse(why, ExternalRefusal::BadSecret);
    account.secret = *secret;
    account.parameters =
        parameterText(algorithm, QString::number(entry.digits), QString::number(entry.period));
    return account;
}

} // namespace qv
