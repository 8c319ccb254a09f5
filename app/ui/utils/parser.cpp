#include "ui/utils/parser.h"

#include "utils/support/errors.h"

namespace qv {

Json jsonDecodeExact(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    // Syntax errors, too deep nesting and numbers too large for any type throw FormatException.
    return jsonDecodeBounded(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QList<AccountRequest> parseListRequests(const QString &body) {
    const Json decoded = jsonDecodeExact(body);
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

} // namespace qv
