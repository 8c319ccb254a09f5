/*
 * Turns JSON text into ordered documents and reads members back out of them. Parsing feeds
 * nlohmann's SAX events to BoundedBuilder, which assembles the value itself, so depth and repeated
 * names are settled while the text is being read, and failures surface as FormatException. Objects
 * here search their members one by one, so the code that fills them keeps a separate hash from
 * name to position and appends straight to the underlying container. That hash and the container
 * must grow in step, or a repeated name would overwrite the wrong member.
 */
#include "utils/support/json_functions.h"

#include "utils/support/errors.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

namespace {

std::string lower(std::string_view s) {
    // Member names are nearly always ASCII: no round trip through UTF-16 for those.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(s);
        for (char &c : out)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return out;
    }
    return QString::fromUtf8(s.data(), int(s.size())).toLower().toStdString();
}

using Members = Json::object_t::Container;

// Builds the document as the parser reads it, so that nesting is bounded before anything is
// built, and a member name is found in its object through a hash instead of the ordered map's
// linear search (which makes an object of n members cost n² on its own).
class BoundedBuilder {
public:
    explicit BoundedBuilder(bool foldCase)
        : m_foldCase(foldCase) {}

    Json result;
    // Stays empty unless a callback failed; parseBounded takes its exception text from here.
    std::string error;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string &text) {
        if (!std::isfinite(v))
            return fail("number out of range: " + text.substr(0, 40));
        return put(Json(v));
    }
    bool string(std::string &v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t &) { return fail("binary value"); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    // The name waits in the open level until its value is finished. For a nested container that is
    // only when the container closes and put() runs on this level again.
    bool key(std::string &k) {
        m_levels.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) {
        return fail(e.what());
    }

private:
    // One container that is still open. The index maps a member name, folded if asked for, to its
    // position in value; arrays use neither index nor key.
    struct Level {
        Json value;
        std::unordered_map<std::string, std::size_t> index;
        std::string key;
    };

    // Returning false from a callback stops the parser, so the reason has to be stored first.
    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
    bool open(Json container) {
        // With 64 containers open, the 65th opening bracket fails here before a level exists for
        // it. Plain values add no level.
        if (m_levels.size() >= std::size_t(maxJsonDepth))
            return fail("JSON nested deeper than " + std::to_string(maxJsonDepth) + " levels");
        m_levels.push_back(Level{std::move(container), {}, {}});
        return true;
    }
    bool close() {
        // Moved out before the pop, which destroys the level; the finished container then goes
        // into its parent just as a plain value would.
        Json done = std::move(m_levels.back().value);
        m_levels.pop_back();
        return put(std::move(done));
    }
    bool put(Json v) {
        if (m_levels.empty()) {
            result = std::move(v);
            return true;
        }
        Level &top = m_levels.back();
        if (top.value.is_array()) {
            top.value.get_ref<Json::array_t &>().push_back(std::move(v));
            return true;
        }
        Members &members = top.value.get_ref<Json::object_t &>();
        // The current size is the position a new member is about to take; a known name keeps its
        // old one. With folding, {"A":1,"b":2,"a":3} finds "a" at position 0 and ends as
        // {"A":3,"b":2}. The index gets its own copy of the name, so top.key can still be moved
        // into the object.
        auto [at, fresh] = top.index.try_emplace(m_foldCase ? lower(top.key) : top.key, members.size());
        if (fresh)
            members.emplace_back(std::move(top.key), std::move(v));
        else
            members[at->second].second = std::move(v);
        return true;
    }

    bool m_foldCase;
    // Outermost container first, innermost last; empty again once the top-level value is complete.
    std::vector<Level> m_levels;
};

Json parseBounded(std::string_view utf8, bool foldCase) {
    BoundedBuilder builder(foldCase);
    bool ok = false;
    try {
        ok = Json::sax_parse(utf8.begin(), utf8.end(), &builder);
    } catch (const Json::exception &e) {
        throw FormatException(e.what());
    }
    if (!ok)
        throw FormatException(builder.error.empty() ? std::string("malformed JSON") : builder.error);
    // A member of a local is not moved by a plain return: without std::move the whole document
    // would be copied.
    return std::move(builder.result);
}

} // namespace

QString toQString(const std::string &utf8) {
    return QString::fromUtf8(utf8.data(), int(utf8.size()));
}
std::string toStd(const QString &text) {
    return text.toStdString();
}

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
    Members &members = out.get_ref<Json::object_t &>();
    std::unordered_map<std::string, std::size_t> index;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Nested values are converted on their way in. For {"Id":1,"ID":2} the second name folds
        // to the "id" already at position 0, so the result is {"Id":2}.
        auto [at, fresh] = index.try_emplace(lower(it.key()), members.size());
        if (fresh)
            members.emplace_back(it.key(), convertMap(it.value()));
        else
            members[at->second].second = convertMap(it.value());
    }
    return out;
}

void JsonObjectBuilder::set(std::string name, Json value) {
    Members &members = m_object.get_ref<Json::object_t &>();
    // Passed as an lvalue, so the index copies the name and leaves it intact for the move below.
    auto [at, fresh] = m_index.try_emplace(name, members.size());
    if (fresh)
        members.emplace_back(std::move(name), std::move(value));
    else
        members[at->second].second = std::move(value);
}

Json JsonObjectBuilder::take() {
    // The index must be emptied along with the object: old positions would send a later set() to
    // members that are gone.
    m_index.clear();
    return std::exchange(m_object, Json::object());
}

Json jsonDecodeBounded(std::string_view utf8) {
    return parseBounded(utf8, false);
}

Json jsonDecodeUnc(std::string_view utf8) {
    // Folding during the parse spares a second pass through convertMap. The top level is checked
    // afterwards, so malformed text is a FormatException whatever it starts with.
    Json parsed = parseBounded(utf8, true);
    if (!parsed.is_object())
        throw TypeError("JSON text is not an object");
    return parsed;
}

Json jsonDecodeUnc(const QString &text) {
    // Must be a named local, because the view only points at its bytes while the parse runs.
    const QByteArray utf8 = text.toUtf8();
    return jsonDecodeUnc(std::string_view(utf8.constData(), size_t(utf8.size())));
}

const Json *uncGet(const Json &map, std::string_view key) {
    if (!map.is_object())
        return nullptr;
    // Folds the member names anew on each call, so the cost grows with the object. The first match
    // wins.
    const std::string k = lower(key);
    for (auto it = map.begin(); it != map.end(); ++it)
        if (lower(it.key()) == k)
            return &it.value();
    return nullptr;
}

const Json *jsonGet(const Json &map, std::string_view key) {
    if (!map.is_object())
        return nullptr;
    // The returned pointer leads into map itself, so it holds only while map lives and is not
    // changed.
    auto it = map.find(std::string(key));
    return it == map.end() ? nullptr : &*it;
}

std::optional<QString> jsonText(const Json *value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get_ref<const std::string &>());
}

std::optional<QString> optionalJsonText(const Json *value, std::string_view what) {
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(std::string(what) + " is not a text");
    return toQString(value->get_ref<const std::string &>());
}

std::optional<Json> getJsonValue(const Json &map, const QStringList &path) {
    if (path.isEmpty())
        throw TypeError("empty path");
    const Json *v = jsonGet(map, toStd(path.first()));
    if (!v)
        return std::nullopt;
    // For the path a, b, c on {"a":{"b":"x"}}, a is an object and the walk goes on with b, c; b is
    // a text and is returned with c unused.
    if (path.size() == 1 || !v->is_object())
        return *v;
    return getJsonValue(*v, path.mid(1));
}

QString jsonCompact(const Json &value) {
    // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
    return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace qv
