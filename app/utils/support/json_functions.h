#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

using Json = nlohmann::ordered_json;

// Deepest nesting of objects and lists accepted in JSON text from outside (servers, relay
// frames, stored texts they wrote). The deepest answer the services send is four levels.
inline constexpr int maxJsonDepth = 64;

// Parses JSON text from outside in time linear in its length: FormatException when it is
// malformed, holds a number beyond every type (1E99999) or nests deeper than maxJsonDepth.
// A member name given twice keeps its first place with the last value.
Json jsonDecodeBounded(std::string_view utf8);

// Decodes JSON text whose top level must be an object; every object at any depth is made
// case-insensitive as convertMap does, in the same linear pass. Look members up with uncGet.
// Throws FormatException on malformed or too deeply nested text, TypeError when the top level
// is not an object.
Json jsonDecodeUnc(const QString &text);
Json jsonDecodeUnc(std::string_view utf8);

// Keeps insertion order; keys that differ only in letter case collapse into one entry under the
// first key's spelling with the last value. Applied recursively to nested objects and lists;
// linear in the number of members.
Json convertMap(const Json &map);

// Builds an object member by member in time linear in the number of members (assigning to an
// ordered object searches its members one by one). A name given again keeps its first place and
// takes the last value, as assignment would.
class JsonObjectBuilder {
public:
    void set(std::string name, Json value);
    std::size_t size() const { return m_index.size(); }
    Json take();

private:
    Json m_object = Json::object();
    std::unordered_map<std::string, std::size_t> m_index;
};

// Case-insensitive member lookup in an object made by convertMap. nullptr when absent or when
// `map` is not an object.
const Json *uncGet(const Json &map, std::string_view key);

// Path lookup used by the localisation texts: one key gives map[key]; with more keys it walks on
// while the value is an object and returns the first non-object value at once, even when keys
// remain. Empty path: TypeError. Missing member: nullopt.
std::optional<Json> getJsonValue(const Json &map, const QStringList &path);

// Exact-case member lookup; nullptr when absent or when `map` is not an object.
const Json *jsonGet(const Json &map, std::string_view key);

// Text of a JSON string member; nullopt when absent, null or not a string.
std::optional<QString> jsonText(const Json *value);

// Text of a member that may be left out: nullopt when absent or null; any other value that is not
// a string throws TypeError("<what> is not a text").
std::optional<QString> optionalJsonText(const Json *value, std::string_view what);

QString toQString(const std::string &utf8);
std::string toStd(const QString &text);

// Compact serialisation (no white space), UTF-8 kept as is.
QString jsonCompact(const Json &value);

} // namespace qv
