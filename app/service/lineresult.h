#pragma once

#include "core/jsonutil.h"

#include <optional>

namespace tellwick {

// What every line service request completes with:
// - none: no request was made (no user name or no password);
// - an object without "_error": the service's reply;
// - an object with "_error": the HTTP status of a refusal, with "_message"
//   when the service said why; "_error" 0 means the service was not reached.
using LineResult = std::optional<json::Json>;

// The "_message" of a reply that was larger than this program takes.
inline constexpr const char *ReplyTooLarge = "reply_too_large";

inline bool isLineFailure(const LineResult &result)
{
    return !result || result->contains("_error");
}

// The "_error" member of a failed result; none for no result or a reply.
inline std::optional<int> lineError(const LineResult &result)
{
    if (!result)
        return std::nullopt;
    const auto it = result->find("_error");
    if (it == result->end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<int>();
}

} // namespace tellwick
