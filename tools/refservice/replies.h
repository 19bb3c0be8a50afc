#pragma once

#include "httpserver.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

// Small helpers the reference service's handlers share.
namespace refservice {

using Json = nlohmann::ordered_json;

inline QString qstr(const std::string &s)
{
    return QString::fromStdString(s);
}

inline std::string utf8(const QString &s)
{
    return s.toStdString();
}

inline HttpResponse json(int status, const Json &body)
{
    return {status, "application/json", QByteArray::fromStdString(body.dump())};
}

inline HttpResponse error(int status, const char *code)
{
    return json(status, Json{{"error", code}});
}

} // namespace refservice
