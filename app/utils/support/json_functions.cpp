#include "utils/support/json_functions.h"

#include "utils/support/errors.h"

namespace qv {

namespace {
std::string lower(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())).toLower().toStdString(); }
} // namespace

QString toQString(const std::string &utf8) { return QString::fromUtf8(utf8.data(), int(utf8.size())); }
std::string toStd(const QString &text) { return text.toStdString(); }

Json convertMap(const Json &map) {
    if (map.is_array()) {
        Json out = Json::array();
        for (const auto &v : map)
            out.push_back(convertMap(v));
        return out;
    }
    if (!map.is_object())
        return map;
    Json out = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string key = lower(it.key());
        bool merged = false;
        for (auto o = out.begin(); o != out.end(); ++o) {
            if (lower(o.key()) == key) {
                o.value() = convertMap(it.value());
                merged = true;
                break;
            }
        }
        if (!merged)
            out[it.key()] = convertMap(it.value());
    }
    return out;
}

Json jsonDecodeUnc(std::string_view utf8) {
    Json parsed;
    try {
        parsed = Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::exception &e) {
        // Numbers beyond every type (1E99999) come out as out_of_range, not parse_error; for a
        // caller both are malformed text.
        throw FormatException(e.what());
    }
    if (!parsed.is_object())
        throw TypeError("JSON text is not an object");
    return convertMap(parsed);
}

Json jsonDecodeUnc(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    return jsonDecodeUnc(std::string_view(utf8.constData(), size_t(utf8.size())));
}

const Json *uncGet(const Json &map, std::string_view key) {
    if (!map.is_object())
        return nullptr;
    const std::string k = lower(key);
    for (auto it = map.begin(); it != map.end(); ++it)
        if (lower(it.key()) == k)
            return &it.value();
    return nullptr;
}

const Json *jsonGet(const Json &map, std::string_view key) {
    if (!map.is_object())
        return nullptr;
    auto it = map.find(std::string(key));
    return it == map.end() ? nullptr : &*it;
}

std::optional<QString> jsonText(const Json *value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get_ref<const std::string &>());
}

std::optional<Json> getJsonValue(const Json &map, const QStringList &path) {
    if (path.isEmpty())
        throw TypeError("empty path");
    const Json *v = jsonGet(map, toStd(path.first()));
    if (!v)
        return std::nullopt;
    if (path.size() == 1 || !v->is_object())
        return *v;
    return getJsonValue(*v, path.mid(1));
}

QString jsonCompact(const Json &value) {
    return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace qv
