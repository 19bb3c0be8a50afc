/*
 * Keeps track of which conversations have an open video room. Until the service answers, the open
 * conversation's own messages stand in for it. startTimer runs pollRooms every PollInterval and
 * emits changed on each tick. pollRooms checks the tab, the foreground, the ids and the spacing,
 * sends at most MaxIds ids, and hands a good reply to take. take replaces the whole map and sets
 * m_roomsKnown. A 404 sets m_roomsMissing, after which pollRooms returns at once. roomOf falls
 * back to fromChat for as long as no reply has been taken.
 */
#include "rooms/roomstatus.h"

#include "chat/chatcontroller.h"
#include "chat/chatrecords.h"

#include <QPointer>

namespace tellwick {

using rooms::RoomNow;

RoomStatus::RoomStatus(Parts parts, QObject *parent) : QObject(parent), m_parts(std::move(parts)) {}

void RoomStatus::startTimer(Scheduler &scheduler)
{
    // Any earlier poll is cancelled first, so calling startTimer again leaves a single repeating
    // poll.
    m_timer.cancel();
    // The task pollRooms returns is not awaited; its own checks decide whether a request is sent
    // on this tick.
    m_timer = scheduler.every(PollInterval, this, [this] {
        pollRooms();
        // "started 3 min ago" moves on even when nothing else changes.
        Q_EMIT changed();
    });
}

QStringList RoomStatus::conversationIds() const
{
    QStringList ids;
    // An unset chat getter and a getter that returns null both give an empty list.
    const ChatController *chat = m_parts.chat ? m_parts.chat() : nullptr;
    if (!chat)
        return ids;
    for (const Json &conversation : chat->conversations()) {
        // The cap is checked before adding, so the list stops at MaxIds. Conversations without a
        // string id are skipped and do not count toward it.
        if (ids.size() == MaxIds)
            break;
        if (conversation.is_object() && conversation.contains("id") && conversation["id"].is_string())
            ids << json::qstr(conversation["id"].get<std::string>());
    }
    return ids;
}

QCoro::Task<> RoomStatus::pollRooms(bool force)
{
    // Once the service has answered 404, no request is ever sent again. An unset tab check also
    // means no request.
    if (m_roomsMissing || !m_parts.chatTabSelected || !m_parts.chatTabSelected())
        co_return;
    const ChatController *chat = m_parts.chat ? m_parts.chat() : nullptr;
    if (!chat || !chat->isForeground())
        co_return;
    const QStringList ids = conversationIds();
    if (ids.isEmpty())
        co_return;
    const qint64 nowMs = m_parts.clock->monotonicMs();
    // Unless forced, requests are at least Spacing apart. For example, polled at 100000 ms: at
    // 110000 the gap is 10000 < 15000 and nothing is sent; at 115000 the gap is 15000, which is
    // not less, so it polls.
    if (!force && m_roomsPolledAtMs && nowMs - *m_roomsPolledAtMs < qint64(Spacing.count()) * 1000)
        co_return;
    // Stamped before the request, so a slow or failing request still holds off the next one for
    // the whole Spacing.
    m_roomsPolledAtMs = nowMs;

    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(json::utf8(id));
    // The QPointer tells, after the wait, whether this object was deleted meanwhile.
    QPointer<RoomStatus> self(this);
    // (Built before the co_await: g++ 12 cannot take a braced list of
    // literals as an argument there.)
    Json extra = Json::object();
    extra["rooms"] = std::move(list);
    const LineResult result =
        co_await m_parts.request(QStringLiteral("/line/video/rooms"), std::move(extra), LineCallOptions{true, Timeout});
    // If the object is gone, the screen is unmounted, or the result tests false, nothing changes
    // and m_roomsKnown stays as it was.
    if (!self || (m_parts.mounted && !m_parts.mounted()) || !result)
        co_return;
    // Any error code ends the poll with the map untouched. Only 404 switches to chat messages for
    // good, and the flag makes the log line appear once.
    if (const std::optional<int> error = lineError(result)) {
        if (*error == 404 && !m_roomsMissing) {
            m_roomsMissing = true;
            if (m_parts.log)
                m_parts.log(QStringLiteral("Video room status is not on the server yet - using chat messages"));
        }
        co_return;
    }
    take(*result);
}

void RoomStatus::take(const Json &reply)
{
    // The map is built fresh, so rooms missing from the reply are dropped. A reply without a
    // "rooms" object clears every room, yet still marks the status known.
    QHash<QString, Entry> open;
    const auto rooms = reply.find("rooms");
    if (rooms != reply.end() && rooms->is_object()) {
        for (auto it = rooms->begin(); it != rooms->end(); ++it) {
            const Json &value = it.value();
            // Entries that are not objects, or whose participant count (read by chat::asInt) is
            // not above zero, are left out, so they read as no open room.
            if (!value.is_object() || chat::asInt(value.value("participants", Json())) <= 0)
                continue;
            Entry entry;
            entry.participants = chat::asInt(value["participants"]);
            if (const auto names = value.find("names"); names != value.end() && names->is_array()) {
                for (const Json &name : *names) {
                    if (name.is_string())
                        entry.names << json::qstr(name.get<std::string>());
                }
            }
            // A missing or unparsable "since" leaves since empty, and the banner then shows no
            // time.
            const QDateTime since = QDateTime::fromString(chat::textOf(value, "since"), Qt::ISODateWithMs);
            if (since.isValid())
                entry.since = since.toLocalTime();
            // Keyed by the reply's member name, which roomOf looks up as a conversation id.
            open.insert(json::qstr(it.key()), entry);
        }
    }
    m_rooms = std::move(open);
    m_roomsKnown = true;
    Q_EMIT changed();
}

std::optional<RoomNow> RoomStatus::roomOf(const QString &conversationId) const
{
    // Before the first reply the chat messages are used. After it, a conversation absent from the
    // map has no room, whatever its messages say.
    if (!m_roomsKnown)
        return fromChat(conversationId);
    const auto it = m_rooms.constFind(conversationId);
    if (it == m_rooms.constEnd())
        return std::nullopt;
    // For example, names Ann, Bo and Cy with 3 participants give "Ann and 2 others are in it".
    return RoomNow{rooms::presentWords(it->names, it->participants), it->since};
}

std::optional<RoomNow> RoomStatus::fromChat(const QString &conversationId) const
{
    // Only the open conversation's messages are at hand.
    const ChatController *chat = m_parts.chat ? m_parts.chat() : nullptr;
    // A conversation that is not the open one, or an empty id, gives no room here.
    if (!chat || conversationId.isEmpty() || chat->openId() != conversationId)
        return std::nullopt;
    const std::optional<Json> start = chat->openRoomStart();
    if (!start)
        return std::nullopt;
    QString starter;
    // The starter's name is chosen in this order: "You" for this line's own message, then the
    // message's sender_name, then the name the chat gives for the sender's account id.
    if (chat->isMine(*start)) {
        starter = QStringLiteral("You");
    } else {
        starter = chat::textOf(*start, "sender_name");
        if (starter.isEmpty())
            starter = chat->nameOf(start->value("sender_account_id", Json()));
    }
    // For example, "Ann started it", with the start time taken from the message.
    return RoomNow{starter + QStringLiteral(" started it"), chat::chatAt(*start, chat->now())};
}

QString RoomStatus::bannerLine(const QString &conversationId) const
{
    const std::optional<RoomNow> room = roomOf(conversationId);
    return room ? rooms::bannerLine(*room, now()) : QString();
}

QDateTime RoomStatus::now() const
{
    // Without a clock, the system's local time is used.
    return m_parts.clock ? m_parts.clock->now() : QDateTime::currentDateTime();
}

} // namespace tellwick
