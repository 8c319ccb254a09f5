#pragma once

#include "utils/support/json_functions.h"

namespace qv {

// Where a service account stands in one request cycle.
enum class AccountStanding {
    // Dead and broken: the service reports it corrupted or does not list it, or its signing key
    // is missing.
    Broken,
    // Dead: the service reports it inactive.
    Inactive,
    // The service asks for new keys (outdated or pending); once they are confirmed the account
    // stands as an active one.
    ToRenew,
    // Active, and the one account of its region asked for a pending request in this cycle.
    ToPoll,
    // Usable, but not asked this time.
    Quiet,
};

// What the cycle knows of an account when it sorts it.
struct AccountFacts {
    // The account's entry of the service's status map; none when the service does not list it.
    const Json *status = nullptr;
    // Created within the last minute: the service may not list it yet.
    bool isNew = false;
    bool hasSigningKey = false;
    // Another account of the same region is polled in this cycle already.
    bool regionTaken = false;
    // The regions have not yet confirmed the current push token, so every region is asked even
    // where the service says nothing waits.
    bool tokenChanged = false;
};

// Throws TypeError when an account that would be polled has a "hasNotification" that is not a
// boolean.
AccountStanding classifyAccount(const AccountFacts &facts);

} // namespace qv
