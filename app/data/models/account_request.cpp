#include "data/models/account_request.h"

#include "data/models/register_request.h"
#include "utils/support/errors.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace qv {

namespace {

const Json *member(const Json &json, std::string_view name, KeyMatch match) {
    return match == KeyMatch::Exact ? jsonGet(json, name) : uncGet(json, name);
}

void requireObject(const Json &json) {
    if (!json.is_object())
        throw TypeError("sign-in request is not an object");
}

std::optional<QString> textMember(const Json &json, std::string_view name, KeyMatch match) {
    return optionalJsonText(member(json, name, match), "member " + std::string(name));
}

QStringList allAccountsMember(const Json &json, KeyMatch match) {
    const Json *v = member(json, "allAccounts", match);
    QStringList out;
    if (!v || v->is_null())
        return out;
    if (!v->is_array())
        throw TypeError("member allAccounts is not a list");
    QSet<QString> seen;
    for (const Json &e : *v) {
        if (!e.is_string())
            throw TypeError("member allAccounts holds a value that is not a text");
        const QString id = toQString(e.get_ref<const std::string &>());
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

// Decimal integer with an optional sign; surrounding white space is tolerated.
qint64 parseDecimal(const QString &text) {
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 value = t.toLongLong(&ok, 10);
    const bool digitsOnly =
        !t.isEmpty() && std::all_of(t.begin() + ((t[0] == '-' || t[0] == '+') ? 1 : 0), t.end(),
                                    [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (!digitsOnly)
        throw FormatException("TTL is not a decimal number: " + text.left(40).toStdString());
    if (!ok)
        return t[0] == '-' ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return value;
}

} // namespace

AccountRequest accountRequestFromJsonForActual(const Json &json, KeyMatch match) {
    requireObject(json);
    AccountRequest r;
    r.message = textMember(json, "message", match);
    r.requestId = textMember(json, "requestId", match);
    if (const Json *ttl = member(json, "ttl", match); ttl && !ttl->is_null()) {
        if (!ttl->is_number_integer())
            throw TypeError("member ttl is not an integer");
        if (ttl->is_number_unsigned() && ttl->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throw TypeError("member ttl is out of range");
        r.ttl = ttl->get<qint64>();
    }
    r.accountId = textMember(json, "accountId", match);
    r.title = textMember(json, "title", match);
    r.name = textMember(json, "name", match);
    r.allAccounts = allAccountsMember(json, match);
    return r;
}

AccountRequest accountRequestFromJson(const Json &json, KeyMatch match) {
    requireObject(json);
    AccountRequest r;
    r.message = textMember(json, "Message", match);
    r.requestId = textMember(json, "RequestId", match);
    const Json *ttl = member(json, "TTL", match);
    if (!ttl || !ttl->is_string())
        throw TypeError("member TTL is missing or not a text");
    r.ttl = parseDecimal(toQString(ttl->get_ref<const std::string &>()));
    r.accountId = textMember(json, "AccountId", match);
    r.name = textMember(json, "Name", match);
    r.allAccounts = allAccountsMember(json, match);
    return r;
}

Json accountRequestToJson(const AccountRequest &request) {
    Json all = Json::array();
    for (const QString &id : request.allAccounts)
        all.push_back(toStd(id));
    const std::optional<QString> ttl =
        request.ttl ? std::optional<QString>(QString::number(*request.ttl)) : std::nullopt;
    Json out = textMembersToJson({{"Message", request.message},
                                  {"RequestId", request.requestId},
                                  {"TTL", ttl},
                                  {"AccountId", request.accountId},
                                  {"Name", request.name}});
    out["allAccounts"] = std::move(all);
    return out;
}

} // namespace qv
