#include "shell/contact.h"

namespace tellwick {

using json::Json;

Json Contact::toJson() const
{
    Json j = Json::object();
    j["name"] = json::utf8(name);
    j["number"] = json::utf8(number);
    return j;
}

std::optional<Contact> Contact::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    return Contact{json::text(object, "name"), json::text(object, "number")};
}

} // namespace tellwick
