/*
 * Sorts an account into one standing through ordered tests: the first match decides, so a missing
 * signing key outranks any reported state.
 */
#include "domain/account_standing.h"

#include "utils/support/errors.h"

namespace qv {

AccountStanding classifyAccount(const AccountFacts &facts) {
    const QString state =
        facts.status ? jsonText(uncGet(*facts.status, "status")).value_or(QString()) : QString();
    // A new, unlisted account with a signing key passes with an empty state and ends as Quiet
    // below.
    if (state == QLatin1String("Corrupted") || (!facts.status && !facts.isNew) || !facts.hasSigningKey)
        return AccountStanding::Broken;
    if (state == QLatin1String("Inactive"))
        return AccountStanding::Inactive;
    if (state == QLatin1String("Outdated") || state == QLatin1String("Pending"))
        return AccountStanding::ToRenew;
    if (state != QLatin1String("Active") || facts.regionTaken)
        return AccountStanding::Quiet;
    bool hasNotification = true;
    // Only a listed account can be "Active", so status is non-null here; an absent member leaves
    // the default, true.
    if (const Json *value = uncGet(*facts.status, "hasNotification"); value) {
        if (!value->is_boolean())
            throw TypeError("hasNotification is not a boolean");
        hasNotification = value->get<bool>();
    }
    return hasNotification || facts.tokenChanged ? AccountStanding::ToPoll : AccountStanding::Quiet;
}

} // namespace qv
