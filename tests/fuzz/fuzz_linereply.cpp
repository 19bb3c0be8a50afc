// libFuzzer entry for what the line service sends back: a reply to a line
// API request and a setup reply. The input is a status line ("200\n"), a
// Content-Type line, then the body. Besides memory and UB errors (and the
// stack) it checks that the result is an object, that a failure carries its
// status, and that text taken from the reply carries no control characters.

#include "service/replyreading.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace tellwick;

namespace {

bool plain(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype first = input.indexOf('\n');
    const qsizetype second = first < 0 ? -1 : input.indexOf('\n', first + 1);
    if (second < 0)
        return 0;
    HttpReply reply;
    reply.status = input.left(first).toInt();
    reply.contentType = input.mid(first + 1, second - first - 1);
    reply.body = input.mid(second + 1);

    int logged = 0;
    const LineResult result = lineResultOf(reply, false, [&](const QString &) { ++logged; });
    if (!result || !result->is_object() || logged > 1)
        __builtin_trap();
    if (!reply.isSuccess()) {
        const auto error = result->find("_error");
        if (error == result->end() || error->get<int>() != reply.status)
            __builtin_trap();
        if (const auto message = result->find("_message"); message != result->end()
            && (!message->is_string() || !plain(json::qstr(message->get<std::string>()))))
            __builtin_trap();
    }
    (void)json::dump(*result);

    if (const std::optional<json::Json> setup = setupReplyObject(reply.contentType, reply.body)) {
        const SetupAccount account = setupAccountOf(*setup);
        if (!plain(account.server) || !plain(account.sipUri) || !plain(account.user))
            __builtin_trap();
    }
    return 0;
}
