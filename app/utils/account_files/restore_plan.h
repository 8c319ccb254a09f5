#pragma once

#include "utils/account_files/account_file.h"

#include <QList>
#include <QString>

namespace qv {

// What restoring or importing a file would do to the stored external accounts. Nothing stored is
// ever replaced: an account of the file is added, passed over when the very same account is
// there already, or kept beside one of the same label under a label of its own.
struct RestorePlan {
    // As the file names them, in the file's order.
    QList<ExternalAccount> toAdd;
    // Already stored with the same secret and parameters (or twice in the file): their labels.
    QStringList toSkip;
    // Same label as a stored account (or an earlier one of the file) but another secret: stored
    // under a label of their own, "name (2)" and so on. `keptTwice` holds them renamed.
    QList<ExternalAccount> keptTwice;
    // The labels they had in the file, in the same order.
    QStringList keptTwiceFrom;
    // Entries of the file that cannot become accounts.
    QList<SkippedFileEntry> cannotHold;

    // Everything that would be stored, in the file's order within each group.
    QList<ExternalAccount> stored() const { return toAdd + keptTwice; }
};

// The label of an account as lists show it: "issuer: name", or the one that is not empty.
QString accountLabel(const ExternalAccount &account);

// The plan for `file` against the accounts stored now (with their secrets).
RestorePlan planRestore(const AccountsFile &file, const QList<ExternalAccount> &stored);

} // namespace qv
