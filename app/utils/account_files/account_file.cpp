/*
 * Builds the label from trimmed texts, so an issuer or name of blanks counts as missing.
 */
#include "utils/account_files/account_file.h"

namespace qv {

QString fileEntryLabel(const QString &issuer, const QString &name, int position) {
    const QString i = issuer.trimmed();
    const QString n = name.trimmed();
    if (!i.isEmpty() && !n.isEmpty())
        return i + QStringLiteral(": ") + n;
    // One of the two is empty here, so joining them gives the other.
    if (!i.isEmpty() || !n.isEmpty())
        return i + n;
    return QStringLiteral("entry %1").arg(position);
}

} // namespace qv
