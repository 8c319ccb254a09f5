#pragma once

#include "utils/otpauth_migration/external_account.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace qv {

// What an add or an import of external accounts did, for the user to hear: how many accounts were
// stored, which were left out and why, and the first stored one (the list shows it).
struct ExternalAddSummary {
    struct Skipped {
        // "issuer:name" as the link or entry names it; may be empty.
        QString label;
        ExternalRefusal reason = ExternalRefusal::Unreadable;
        bool operator==(const Skipped &) const = default;
    };
    int added = 0;
    QList<Skipped> skipped;
    // accountId of the first account stored; empty when none was.
    QString firstAccountId;

    bool operator==(const ExternalAddSummary &) const = default;
};

// The label an account is shown by in messages: issuer and name joined by ":", either alone when
// the other is empty.
QString externalLabel(const QString &issuer, const QString &name);

// The localisation key saying why an account was left out.
QString refusalKey(ExternalRefusal reason);

// The message of a summary in the current language: "Added: 2" and each account left out with
// its reason (the first few; the rest counted).
QString summaryText(const ExternalAddSummary &summary);

} // namespace qv

Q_DECLARE_METATYPE(qv::ExternalAddSummary)
