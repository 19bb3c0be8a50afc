#pragma once

#include "chat/chatcontroller.h"

namespace tellwick {

class LineApi;

namespace chat {

// The chat's requests as line API requests: POST "/line/chat/" + op with the
// line's credentials, written to no log.
ChatController::Request requestOver(LineApi &api);
// The file upload: a PUT through the line API's HTTP client.
ChatController::Upload uploadOver(LineApi &api);

} // namespace chat
} // namespace tellwick
