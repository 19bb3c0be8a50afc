#pragma once

// Seeds of agent messages for the reference line service.

#include "../service/linerig.h"

#include <string>

namespace tellwick::testing {

inline SeedJson message(int id, const char *seenAt, SeedJson members = SeedJson::object())
{
    SeedJson m{{"id", id},
               {"caller_number", "+35387111000" + std::to_string(id)},
               {"caller_name", "Caller " + std::to_string(id)},
               {"message", "Message " + std::to_string(id)},
               {"urgency", "normal"},
               {"promised_callback", false},
               {"created_at", "2026-12-16T09:12:00Z"},
               {"seen_at", seenAt ? SeedJson(seenAt) : SeedJson(nullptr)}};
    for (auto it = members.begin(); it != members.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

// The standard seed, recording, with these messages for the business.
inline SeedJson seedWith(const SeedJson &messages)
{
    SeedJson seed = recordingSeed();
    seed["business"]["messages"] = messages;
    return seed;
}

// Three messages, the middle one seen.
inline SeedJson threeMessages()
{
    return SeedJson::array({message(41, nullptr), message(42, "2026-12-16T10:00:00Z"), message(43, nullptr)});
}

} // namespace tellwick::testing
