#include "ui/utils/parser.h"

#include "utils/support/errors.h"

namespace qv {

QList<AccountRequest> parseListRequests(const QString &body) {
    const QByteArray utf8 = body.toUtf8();
    Json decoded;
    try {
        decoded = Json::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const Json::parse_error &e) {
        throw FormatException(e.what());
    }
    if (!decoded.is_object())
        throw TypeError("requests answer is not an object");
    const Json *model = jsonGet(decoded, "model");
    if (!model || !model->is_array())
        throw TypeError("requests answer has no model list");
    QList<AccountRequest> out;
    for (const Json &element : *model)
        out.append(accountRequestFromJsonForActual(element, KeyMatch::Exact));
    return out;
}

AccountRequest parseRequest(const Json &map, KeyMatch match) {
    return accountRequestFromJson(map, match);
}

} // namespace qv
