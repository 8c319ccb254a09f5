/*
 * Reads sign-in requests in their list and push forms and writes the push form back. Both readers
 * fill the same AccountRequest through shared member helpers, which look names up as the KeyMatch
 * says and apply the size bounds before anything is kept. Each kind of member meets its bound
 * differently: display texts are cut, an overlong requestId or accountId throws, and the account
 * list drops what does not fit. The ttl is stored as read, without clampRequestTtl.
 */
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

// The first `maxLength` characters, without splitting a surrogate pair.
std::optional<QString> cutTextMember(const Json &json, std::string_view name, KeyMatch match, int maxLength) {
    std::optional<QString> text = textMember(json, name, match);
    if (text && text->size() > maxLength) {
        // If the last kept unit is the first half of a surrogate pair, it goes as well: with a
        // limit of 256 and such a half at index 255, 255 units remain.
        int keep = maxLength;
        if (text->at(keep - 1).isHighSurrogate())
            --keep;
        text->truncate(keep);
    }
    return text;
}

// Throws instead of cutting, since a shortened id would be a different id.
std::optional<QString> idMember(const Json &json, std::string_view name, KeyMatch match) {
    // Checked before the text is converted: a megabyte id is refused without a copy.
    if (const Json *v = member(json, name, match);
        v && v->is_string() && v->get_ref<const std::string &>().size() > size_t(maxRequestIdLength) * 4) {
        throw FormatException("member " + std::string(name) + " is too long");
    }
    // The check above counts UTF-8 bytes, 256 * 4 = 1024, and a UTF-16 unit needs at most 3, so it
    // refuses no id that would fit. The exact limit is tested here: 300 ASCII characters pass the
    // first check and fail this one.
    std::optional<QString> id = textMember(json, name, match);
    if (id && id->size() > maxRequestIdLength)
        throw FormatException("member " + std::string(name) + " is too long");
    return id;
}

QStringList allAccountsMember(const Json &json, KeyMatch match) {
    const Json *v = member(json, "allAccounts", match);
    QStringList out;
    if (!v || v->is_null())
        return out;
    if (!v->is_array())
        throw TypeError("member allAccounts is not a list");
    // Makes the duplicate test cheap while `out` keeps the order: a, b, a gives a, b. The cap
    // counts kept ids, so duplicates and overlong entries use up none of it, and entries after a
    // full list are not even checked for their type.
    QSet<QString> seen;
    for (const Json &e : *v) {
        // No part of the app acts on the list; it is carried along, so only its head is kept.
        if (out.size() >= maxRequestAccounts)
            break;
        if (!e.is_string())
            throw TypeError("member allAccounts holds a value that is not a text");
        // An id longer than any account's cannot name one of ours.
        if (e.get_ref<const std::string &>().size() > size_t(maxRequestIdLength) * 4)
            continue;
        const QString id = toQString(e.get_ref<const std::string &>());
        if (id.size() > maxRequestIdLength)
            continue;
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
    // toLongLong fails alike on letters and on overflow, so the characters are tested separately:
    // "12a" throws, while "99999999999999999999" passes and is handled below.
    const bool digitsOnly =
        !t.isEmpty() && std::all_of(t.begin() + ((t[0] == '-' || t[0] == '+') ? 1 : 0), t.end(),
                                    [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (!digitsOnly)
        throw FormatException("TTL is not a decimal number: " + text.left(40).toStdString());
    // Digits beyond 64 bits become the nearest limit, chosen by the sign, rather than an error.
    if (!ok)
        return t[0] == '-' ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return value;
}

} // namespace

AccountRequest accountRequestFromJsonForActual(const Json &json, KeyMatch match) {
    requireObject(json);
    AccountRequest r;
    r.message = cutTextMember(json, "message", match, maxRequestMessageLength);
    r.requestId = idMember(json, "requestId", match);
    if (const Json *ttl = member(json, "ttl", match); ttl && !ttl->is_null()) {
        // True for signed and unsigned integers; 60.0 is a floating-point number and is refused.
        if (!ttl->is_number_integer())
            throw TypeError("member ttl is not an integer");
        // A value from 2^63 up is held as unsigned and would turn negative in the conversion to
        // qint64, so it is refused first.
        if (ttl->is_number_unsigned() && ttl->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throw TypeError("member ttl is out of range");
        r.ttl = ttl->get<qint64>();
    }
    r.accountId = idMember(json, "accountId", match);
    r.title = cutTextMember(json, "title", match, maxRequestTitleLength);
    r.name = cutTextMember(json, "name", match, maxRequestNameLength);
    r.allAccounts = allAccountsMember(json, match);
    return r;
}

AccountRequest accountRequestFromJson(const Json &json, KeyMatch match) {
    requireObject(json);
    AccountRequest r;
    r.message = cutTextMember(json, "Message", match, maxRequestMessageLength);
    r.requestId = idMember(json, "RequestId", match);
    const Json *ttl = member(json, "TTL", match);
    // Unlike the list form, a null or numeric TTL is an error here.
    if (!ttl || !ttl->is_string())
        throw TypeError("member TTL is missing or not a text");
    r.ttl = parseDecimal(toQString(ttl->get_ref<const std::string &>()));
    r.accountId = idMember(json, "AccountId", match);
    r.name = cutTextMember(json, "Name", match, maxRequestNameLength);
    r.allAccounts = allAccountsMember(json, match);
    return r;
}

// Writes the ttl as text, 60 as "60", because accountRequestFromJson takes no number. An absent
// ttl becomes null, which that reader refuses. The title has no member in this form and is left
// out.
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
    // Added separately because textMembersToJson handles texts only; an empty list is written as
    // [].
    out["allAccounts"] = std::move(all);
    return out;
}

} // namespace qv
