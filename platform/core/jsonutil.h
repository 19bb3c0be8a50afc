#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tellwick::json {

using Json = nlohmann::ordered_json;

inline std::string utf8(const QString &s)
{
    return s.toStdString();
}

inline QString qstr(const std::string &s)
{
    return QString::fromStdString(s);
}

// How deeply arrays and objects may nest in what we parse. Parsing is
// iterative, but dumping and comparing values recurse: a reply of half a
// million "[" would parse and then overflow the stack. Our records and the
// service's replies nest a few levels.
inline constexpr int kMaxDepth = 64;

// Whether the arrays and objects of the JSON text `utf8` nest at most
// `maxDepth` deep. Reads the text once; says nothing about its validity.
inline bool nestsAtMost(std::string_view utf8, int maxDepth = kMaxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Parses `text`; nullopt when it is not JSON or nests deeper than kMaxDepth.
// Never throws.
inline std::optional<Json> parse(const QString &text)
{
    const std::string utf8 = text.toStdString();
    if (!nestsAtMost(utf8))
        return std::nullopt;
    Json j = Json::parse(utf8, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

inline QString dump(const Json &j)
{
    return QString::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Reading what came from outside. A reply may have any shape: each field is
// read by its type, with a default for a missing member, a wrong type, or a
// value that is not an object at all. None of these throws.

// The member `key` of `object`; null when `object` is not an object or has
// no such member.
inline const Json &member(const Json &object, const char *key)
{
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// A member that is a boolean, else `fallback` (null, 0 and "true" included).
inline bool boolOf(const Json &object, const char *key, bool fallback = false)
{
    const Json &value = member(object, key);
    return value.is_boolean() ? value.get<bool>() : fallback;
}

// A member that is a whole number within 64 bits, else `fallback`.
inline qint64 intOf(const Json &object, const char *key, qint64 fallback = 0)
{
    const Json &value = member(object, key);
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX) ? qint64(value.get<std::uint64_t>()) : fallback;
    return value.is_number_integer() ? value.get<qint64>() : fallback;
}

// A member that is text, else `fallback`.
inline QString stringOf(const Json &object, const char *key, const QString &fallback = {})
{
    const Json &value = member(object, key);
    return value.is_string() ? qstr(value.get<std::string>()) : fallback;
}

// A member "converted to text", the way the stored records read their fields:
// missing or null gives the empty text, a string as it is, anything else its
// JSON form (a number its decimal text, true as "true").
inline QString text(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return qstr(it->get<std::string>());
    return dump(*it);
}

} // namespace tellwick::json
