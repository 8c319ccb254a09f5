#pragma once

// A sign-in request as the activity log records its arrival, for the tests of the log and of
// its screen.

#include "data/database/activity_log.h"

namespace qv::test {

inline ActivityEntry sampleArrival(const QString &accountId, const QString &requestId, qint64 atMs) {
    ActivityEntry entry;
    entry.accountId = accountId;
    entry.requestId = requestId;
    entry.arrivedMs = atMs;
    entry.expiresMs = atMs + 60'000;
    entry.identity = QStringLiteral("alice");
    entry.scope = QStringLiteral("Acme");
    entry.service = QStringLiteral("Portal");
    entry.message = QStringLiteral("Sign-in to the portal");
    entry.source = QStringLiteral("push");
    return entry;
}

} // namespace qv::test
