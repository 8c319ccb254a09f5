#pragma once

#include <QList>
#include <QString>

namespace qv {

// One external account as the migration payload carries it.
struct MigrationEntry {
    QString secret; // Base32 text
    QString name;
    QString issuer; // "" for none
    QString algorithm;
    qint64 digits = 6;
    qint64 period = 30;

    bool operator==(const MigrationEntry &) const = default;
};

// Reads and writes the migration payload (the GoogleAuthenticatorImport message, serialised,
// Base64-encoded and percent-encoded). Stateless.
class OtpAuthMigration {
public:
    // The link form this app writes; its data part holds no raw "=", so a reader that splits the
    // link on "=" finds the payload as the second of exactly two pieces.
    static constexpr char16_t kLinkPrefix[] = u"quorvant://resolve?data=";

    // The complete link, or "" when a secret is not valid Base32.
    QString encode(const QList<MigrationEntry> &entries) const;

    // The TOTP accounts of a payload (the data part of a link, still percent-encoded), in order.
    // Anything unreadable gives an empty list; HOTP and unspecified accounts are passed over.
    QList<MigrationEntry> decode(const QString &payload) const;
};

} // namespace qv
