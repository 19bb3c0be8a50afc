/*
 * Opens a conversation's video room. openVideoRoom starts open(), which checks for a busy state or
 * a present call, asks the service for an address and a token through Parts.request, checks the
 * reply and the address, shows the screen through m_show, and polls the room status afterwards.
 * Each refusal goes through refuse(), which writes the log line and sets the notice. paramsFor
 * gives the screen callbacks that capture a QPointer and shared flags, so the start and end chat
 * messages go at most once, and never once the opener is gone or the screen is unmounted. m_busy
 * covers both waits.
 */
#include "rooms/roomopener.h"

#include "chat/chatcontroller.h"
#include "chat/chatrecords.h"
#include "rooms/roomwords.h"

#include <QHostAddress>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace tellwick {

RoomOpener::RoomOpener(Parts parts, QObject *parent) : QObject(parent), m_parts(std::move(parts)) {}

void RoomOpener::openVideoRoom(const QString &conversationId, const QString &title)
{
    // The task open() returns is discarded, so the QML call returns without waiting for the room.
    open(conversationId, title);
}

QString RoomOpener::refusalText(const LineResult &result)
{
    // No result, a missing "_message" or an unknown one gives the generic retry text.
    const QString message = result ? chat::textOf(*result, "_message") : QString();
    if (message == u"video_unavailable")
        return QStringLiteral("Video rooms are not available yet.");
    if (message == u"bad_room")
        return QStringLiteral("That room name is not allowed.");
    if (message == u"not_member")
        return QStringLiteral("You are no longer in this chat, so you cannot join its video room.");
    if (message == u"other_business")
        return QStringLiteral("This video room belongs to another business.");
    if (message == u"no_business")
        return QStringLiteral("This line is not linked to a business yet, so it cannot open video rooms.");
    return QStringLiteral("Could not open the video room. Check the connection and try again.");
}

QString RoomOpener::refusalLogLine(const LineResult &result)
{
    const std::optional<int> error = lineError(result);
    // The status is the error number from lineError, or "no reply" when it gives none; the
    // service's message follows it.
    const QString status = error ? QString::number(*error) : QStringLiteral("no reply");
    const QString message = result ? chat::textOf(*result, "_message") : QString();
    return QStringLiteral("Video room not opened: ") + status + u' ' + message;
}

bool RoomOpener::usableServerUrl(const QString &url)
{
    // StrictMode rejects malformed text, and an address without a host, such as "wss:" alone,
    // fails here.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    if (parsed.scheme() == u"wss")
        return true;
    // A plain connection would show the token to the network; to this
    // computer it stays here.
    if (parsed.scheme() != u"ws")
        return false;
    const QString host = parsed.host();
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

void RoomOpener::dismissNotice()
{
    // An already empty notice emits nothing.
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    Q_EMIT noticeChanged();
}

void RoomOpener::refuse(const QString &logLine, const QString &text)
{
    // The log hook is optional; the notice is set and announced in either case.
    if (m_parts.log)
        m_parts.log(logLine);
    m_notice = text;
    Q_EMIT noticeChanged();
}

QCoro::Task<> RoomOpener::open(QString conversationId, QString title)
{
    // One room at a time: a second press while the token is on its way or
    // the screen is up does nothing.
    if (m_busy || conversationId.isEmpty())
        co_return;
    // Checked before m_busy is set, so refusing because of a call does not block a later press.
    if (m_parts.callPresent && m_parts.callPresent()) {
        refuse(QStringLiteral("Video room not opened: a call is in progress"),
                              QStringLiteral("Finish the call first, then open the video room."));
        co_return;
    }
    // Set before the request, so a second press during the token request returns at the check
    // above.
    m_busy = true;
    QPointer<RoomOpener> self(this);
    // (Built before the co_await: g++ 12 cannot take a braced list of
    // literals as an argument there.)
    Json extra = Json::object();
    extra["room"] = json::utf8(conversationId);
    const LineResult result = co_await m_parts.request(QStringLiteral("/line/video/token"), std::move(extra),
                                                       LineCallOptions{false, TokenTimeout});
    // If the opener was destroyed during the request, nothing is touched.
    if (!self)
        co_return;
    // Cleared before the mounted check, so an unmounted screen does not leave the opener stuck
    // busy.
    m_busy = false;
    if (!alive())
        co_return;
    // The reply must carry no "_error" and have both "url" and "token" as strings; for example, a
    // numeric token counts as a failed request.
    const bool text = result && !result->contains("_error") && result->contains("url") && (*result)["url"].is_string()
        && result->contains("token") && (*result)["token"].is_string();
    if (!text) {
        refuse(refusalLogLine(result), refusalText(result));
        co_return;
    }
    const QString url = json::qstr((*result)["url"].get<std::string>());
    if (!usableServerUrl(url)) {
        // An unacceptable address gets the generic notice text, through the no-result case of
        // refusalText.
        refuse(QStringLiteral("Video room not opened: the room server's address is not a secure one"),
                              refusalText(std::nullopt));
        co_return;
    }
    // Without a show callback, the token is dropped and nothing is shown; m_busy is already false.
    if (!m_show)
        co_return;
    // Busy again for as long as the screen stays up.
    m_busy = true;
    co_await m_show(paramsFor(conversationId, url, json::qstr((*result)["token"].get<std::string>()), title));
    if (!self)
        co_return;
    m_busy = false;
    // The status is read again only when the screen is still mounted and a RoomStatus was given.
    if (alive() && m_parts.rooms)
        co_await m_parts.rooms->pollRooms(true);
}

VideoRoomParams RoomOpener::paramsFor(const QString &conversationId, QString url, QString token, QString title)
{
    // The callbacks can run after this method returns and may outlive the opener, so they hold a
    // QPointer rather than `this`.
    QPointer<RoomOpener> self(this);
    VideoRoomParams params;
    params.url = std::move(url);
    params.token = std::move(token);
    params.title = std::move(title);
    params.log = [self](const QString &line) {
        if (self && self->m_parts.log)
            self->m_parts.log(line);
    };
    // Each message goes once, whatever the screen does.
    auto started = std::make_shared<bool>(false);
    params.onFirstIn = [self, conversationId, started] {
        // The flag is set only after the alive checks, so a call made while unmounted does not use
        // up the start message.
        if (!self || *started || !self->alive())
            return;
        *started = true;
        // With no chat controller, the flag is still set and no message is sent.
        if (ChatController *chat = self->m_parts.chat ? self->m_parts.chat() : nullptr)
            chat->send(rooms::startMessage(), {std::nullopt, conversationId});
    };
    auto ended = std::make_shared<bool>(false);
    // `stay` is this line's own time in the room, as the screen reports it.
    params.onLastOut = [self, conversationId, ended](std::chrono::milliseconds stay) {
        if (!self || *ended || !self->alive())
            return;
        *ended = true;
        self->postEnd(conversationId, stay);
    };
    return params;
}

void RoomOpener::postEnd(const QString &conversationId, std::chrono::milliseconds stay)
{
    // Without a chat controller, no end message is posted.
    ChatController *chat = m_parts.chat ? m_parts.chat() : nullptr;
    if (!chat)
        return;
    // The room's own age when its start message is at hand, rather than
    // this line's time in it.
    if (chat->openId() == conversationId) {
        // Used only when this conversation is open and its start time is known: a room started at
        // 10:00 with now at 10:25 gives 1,500,000 ms, whatever `stay` was.
        if (const std::optional<QDateTime> since = chat->openRoomSince())
            stay = std::chrono::milliseconds(since->msecsTo(chat->now()));
    }
    // The end message is posted to this conversation whether or not it is the one open.
    chat->send(rooms::endMessage(rooms::endMinutes(stay)), {std::nullopt, conversationId});
}

} // namespace tellwick
