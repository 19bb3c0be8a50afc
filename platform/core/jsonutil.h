#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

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

// Parses `text`; nullopt when it is not JSON. Never throws.
inline std::optional<Json> parse(const QString &text)
{
    Json j = Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

inline QString dump(const Json &j)
{
    return QString::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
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
