#pragma once

#include "core/jsonutil.h"
#include "service/lineresult.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace tellwick::settings_texts {

inline const QString NotReached = QStringLiteral("Could not reach the server. Nothing changed.");
inline const QString Refused = QStringLiteral("The server refused that change. Nothing changed.");

// A member that is text, or none (missing, null or of another kind).
inline std::optional<QString> optionalText(const json::Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return json::qstr(it->get<std::string>());
}

// The service's own words from a refusal, unless they are a code (lower-case
// letters and underscores only), which the settings never show.
inline std::optional<QString> sentenceOf(const LineResult &result)
{
    if (!result)
        return std::nullopt;
    const std::optional<QString> message = optionalText(*result, "_message");
    static const QRegularExpression code(QStringLiteral("^[a-z_]+$"));
    if (!message || code.match(*message).hasMatch())
        return std::nullopt;
    return message;
}

} // namespace tellwick::settings_texts
