/*
 * Adapts LineApi to the request and upload function types ChatController takes. Each lambda keeps
 * a QPointer and checks it whenever it is called. If the LineApi is gone, a request yields a reply
 * with "_error" 0 and an upload yields a reply whose failure is "The request was cancelled";
 * neither reaches the network.
 */
#include "chat/chatline.h"

#include "service/lineapi.h"

#include <QPointer>

namespace tellwick::chat {

ChatController::Request requestOver(LineApi &api)
{
    return [api = QPointer<LineApi>(&api)](QString op, json::Json extra,
                                          std::chrono::milliseconds timeout) -> QCoro::Task<LineResult> {
        if (!api)
            co_return json::Json{{"_error", 0}};
        co_return co_await api->lineCall(QStringLiteral("/line/chat/") + op, std::move(extra),
                                         LineCallOptions{true, timeout});
    };
}

ChatController::Upload uploadOver(LineApi &api)
{
    return [api = QPointer<LineApi>(&api)](QUrl url, QByteArray bytes, QString mime,
                                          std::chrono::milliseconds timeout) -> QCoro::Task<HttpReply> {
        if (!api) {
            HttpReply none;
            none.failure = QStringLiteral("The request was cancelled");
            co_return none;
        }
        co_return co_await api->http().put(std::move(url), std::move(bytes), mime.toUtf8(), timeout);
    };
}

} // namespace tellwick::chat
