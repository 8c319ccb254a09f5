#pragma once

#include "data/models/account_request.h"
#include "utils/support/json_functions.h"

#include <QList>
#include <QString>

namespace qv {

// JSON text with member names kept as sent (looked up with jsonGet). Malformed text throws
// FormatException.
Json jsonDecodeExact(const QString &text);

// The pending requests of a /requests answer body: its exact-case "model", a list of list-form
// objects, in order. Malformed JSON throws FormatException; a body that is not an object, a
// missing or non-list model, or an element of the wrong shape throws TypeError.
QList<AccountRequest> parseListRequests(const QString &body);

} // namespace qv
