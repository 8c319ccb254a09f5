#include "utils/account_files/restore_plan.h"

#include "utils/support/base32.h"

#include <QHash>
#include <QSet>

namespace qv {

namespace {

// Secrets are compared by the bytes they stand for: letter case, blanks and padding of the
// Base32 text do not make another account.
QString secretKey(const QString &secret) {
    const std::optional<QString> normal = normalizedOtpSecret(secret);
    QString text = normal.value_or(secret);
    while (text.endsWith(QLatin1Char('=')))
        text.chop(1);
    return text;
}

QString sameAccountKey(const ExternalAccount &account) {
    return secretKey(account.secret) + QLatin1Char('|') + account.parameters.toLower();
}

// The n-th account of one label: "name (2)", "name (3)", ...; a nameless one counts on its own.
ExternalAccount numbered(ExternalAccount account, int n) {
    account.name = account.name.isEmpty() ? QStringLiteral("(%1)").arg(n)
                                          : QStringLiteral("%1 (%2)").arg(account.name).arg(n);
    return account;
}

ExternalAccount renamedFree(const ExternalAccount &account, const QSet<QString> &taken) {
    for (int n = 2;; ++n) {
        ExternalAccount copy = numbered(account, n);
        if (!taken.contains(copy.accountId()))
            return copy;
    }
}

} // namespace

QString accountLabel(const ExternalAccount &account) {
    return fileEntryLabel(account.issuer, account.name, 0);
}

RestorePlan planRestore(const AccountsFile &file, const QList<ExternalAccount> &stored) {
    RestorePlan plan;
    plan.cannotHold = file.skipped;
    // Label (account id) to what is stored under it, the file's earlier accounts included.
    QHash<QString, QString> byLabel;
    for (const ExternalAccount &account : stored)
        byLabel.insert(account.accountId(), sameAccountKey(account));
    QSet<QString> taken(byLabel.keyBegin(), byLabel.keyEnd());

    for (const ExternalAccount &account : file.accounts) {
        const QString id = account.accountId();
        const auto there = byLabel.constFind(id);
        if (there == byLabel.constEnd()) {
            plan.toAdd.append(account);
            byLabel.insert(id, sameAccountKey(account));
            taken.insert(id);
        } else if (*there == sameAccountKey(account)) {
            plan.toSkip.append(accountLabel(account));
        } else {
            // A renamed copy that is already stored is the same account too.
            bool known = false;
            for (int n = 2; !known; ++n) {
                const auto other = byLabel.constFind(numbered(account, n).accountId());
                if (other == byLabel.constEnd())
                    break;
                known = *other == sameAccountKey(account);
            }
            if (known) {
                plan.toSkip.append(accountLabel(account));
                continue;
            }
            const ExternalAccount renamed = renamedFree(account, taken);
            plan.keptTwice.append(renamed);
            plan.keptTwiceFrom.append(accountLabel(account));
            byLabel.insert(renamed.accountId(), sameAccountKey(renamed));
            taken.insert(renamed.accountId());
        }
    }
    return plan;
}

} // namespace qv
