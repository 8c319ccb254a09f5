/*
 * Turns lists of accounts into a link that carries them, and the payload of such a link back into
 * accounts. Writing goes from Base32 secrets to raw bytes in a protobuf message, then through
 * Base64 and percent-encoding. Reading undoes those layers in reverse order and gives an empty
 * list at the first one that fails. Between them, two mappings translate an entry's algorithm text
 * to the message's enum and back.
 */
#include "utils/otpauth_migration/otpauth_migration.h"

#include "otpauth_migration.pb.h"
#include "utils/otpauth_migration/percent_codec.h"
#include "utils/support/base32.h"
#include "utils/support/errors.h"

#include <QUrl>

#include <optional>

namespace qv {

namespace {

using Message = migration::GoogleAuthenticatorImport;
using Parameters = migration::GoogleAuthenticatorImport_OtpParameters;

// A value without a case of its own reads as SHA1, so a decoded entry never has an empty
// algorithm.
QString algorithmText(Message::Algorithm algorithm) {
    switch (algorithm) {
    case Message::ALGORITHM_SHA256:
        return QStringLiteral("SHA256");
    case Message::ALGORITHM_SHA512:
        return QStringLiteral("SHA512");
    case Message::ALGORITHM_MD5:
        return QStringLiteral("MD5");
    default:
        return QStringLiteral("SHA1");
    }
}

Message::Algorithm algorithmValue(const QString &text) {
    // Letter case is ignored: links may write "sha256", the codes are computed with SHA-256, and
    // exporting such an account as SHA-1 would give the importing app wrong codes.
    const QString upper = text.toUpper();
    if (upper == QLatin1String("MD5"))
        return Message::ALGORITHM_MD5;
    if (upper == QLatin1String("SHA256"))
        return Message::ALGORITHM_SHA256;
    if (upper == QLatin1String("SHA512"))
        return Message::ALGORITHM_SHA512;
    return Message::ALGORITHM_SHA1;
}

} // namespace

QString OtpAuthMigration::encode(const QList<MigrationEntry> &entries) const {
    Message message;
    for (const MigrationEntry &entry : entries) {
        Parameters *p = message.add_otpparameters();
        p->set_name(entry.name.toStdString());
        QByteArray secret;
        try {
            secret = base32Decode(entry.secret);
        } catch (const FormatException &) {
            // One bad secret gives up the whole link, including the entries already added, so a
            // caller never gets a link that silently lacks an account.
            return QString();
        }
        p->set_secret(secret.constData(), size_t(secret.size()));
        if (!entry.issuer.isEmpty())
            p->set_issuer(entry.issuer.toStdString());
        p->set_type(Message::OTP_TYPE_TOTP);
        p->set_algorithm(algorithmValue(entry.algorithm));
        p->set_digits(entry.digits == 8 ? Message::DIGIT_COUNT_EIGHT : Message::DIGIT_COUNT_SIX);
        // The period travels in the counter field. The usual 30 is left out, and decode reads an
        // absent or zero counter as 30; a period of 60 is written as counter 60 and comes back as
        // 60.
        if (entry.period != 30)
            p->set_counter(entry.period);
    }
    const std::string bytes = message.SerializeAsString();
    const QByteArray base64 = QByteArray(bytes.data(), int(bytes.size())).toBase64();
    // Unreserved characters of RFC 3986 plus ! * ' ( ), like encodeURIComponent.
    return QStringView(kLinkPrefix).toString() +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(base64), "!*'()"));
}

QList<MigrationEntry> OtpAuthMigration::decode(const QString &payload) const {
    const auto base64 = percentDecode(payload.toUtf8());
    if (!base64)
        return {};
    // Without this option Qt skips characters outside the Base64 alphabet, and damaged text would
    // reach the parser as different bytes.
    const auto bytes = QByteArray::fromBase64Encoding(*base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return {};
    Message message;
    if (!message.ParseFromArray(bytes.decoded.constData(), bytes.decoded.size()))
        return {};

    QList<MigrationEntry> entries;
    for (const Parameters &p : message.otpparameters()) {
        // This check must come before the counter is read: in a counter-based account that field
        // holds a count, which would be taken for a period below.
        if (p.type() != Message::OTP_TYPE_TOTP)
            continue;
        MigrationEntry entry;
        entry.secret = base32Encode(QByteArray(p.secret().data(), int(p.secret().size())));
        entry.name = QString::fromStdString(p.name());
        entry.issuer = QString::fromStdString(p.issuer());
        entry.algorithm = algorithmText(p.algorithm());
        entry.digits = p.digits() == Message::DIGIT_COUNT_EIGHT ? 8 : 6;
        entry.period = p.counter() != 0 ? p.counter() : 30;
        entries.append(entry);
    }
    return entries;
}

} // namespace qv
