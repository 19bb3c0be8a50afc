/*
 * Loads and keeps the chat state that the screens read: refresh reads the directory (this line's
 * own account and the business's lines) and then the conversation list, while open, loadOlder and
 * resync fetch pages of messages for the open conversation. The long poll drives the live part. It
 * calls resync when it begins and apply with each batch of events, and apply merges messages,
 * presence, deletions and clears into m_data. Every request goes through call(). Each coroutine
 * holds a QPointer and checks it after every wait, and rechecks isOpen before it touches messages.
 * notifyListeners is the single place that emits changed(), and it stays silent once dispose has
 * run.
 */
#include "chat/chatcontroller.h"

#include "core/scheduler.h"
#include "push/alerts.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace tellwick {

using chat::textOf;

namespace {

// Messages asked for per page by open, resync and loadOlder.
constexpr int PageSize = 50;
// The gate in refreshLines: with a directory read at 100,000 ms, a call at 120,000 ms is skipped
// because 20,000 < 30,000, and a call at 130,000 ms goes ahead.
constexpr qint64 LinesEveryMs = 30'000;

// The map items of a reply's list member; none when it is missing.
QList<json::Json> mapsIn(const json::Json &reply, const char *key)
{
    QList<json::Json> out;
    const auto it = reply.find(key);
    // A missing key or a non-array value gives an empty list, so a caller that assigns the result
    // clears its list rather than keeping the old one.
    if (it == reply.end() || !it->is_array())
        return out;
    for (const json::Json &item : *it) {
        // Non-object items are dropped, so the lookups only ever see maps.
        if (item.is_object())
            out.append(item);
    }
    return out;
}

} // namespace

ChatController::ChatController(Scheduler &clock, Request request, Upload upload, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_request(std::move(request))
    , m_upload(std::move(upload))
    , m_poll(clock, m_request,
             ChatPoll::Hooks{[this] { return resync(); }, [this](QList<Json> events) { return apply(std::move(events)); },
                             [this] {
                                 // The poll's third hook turns the chat off. A later successful
                                 // refresh clears m_off again.
                                 m_off = true;
                                 notifyListeners();
                             }})
{
}

ChatController::~ChatController() = default;

QDateTime ChatController::now() const
{
    return m_clock.now();
}

QString ChatController::nowUtcText() const
{
    return now().toUTC().toString(Qt::ISODateWithMs);
}

void ChatController::notifyListeners()
{
    // After dispose, coroutines that finish late still change the records but no longer announce
    // it.
    if (!m_disposed)
        Q_EMIT changed();
}

QCoro::Task<LineResult> ChatController::call(QString op, Json extra, std::chrono::milliseconds timeout)
{
    // Local keys never travel.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        *it = chat::forService(*it);
    // The default timeout of 15 seconds comes from the declaration. An empty LineResult reaches
    // callers as "no reply", separate from a reply carrying an error.
    co_return co_await m_request(std::move(op), std::move(extra), timeout);
}

void ChatController::start()
{
    // A disposed controller never polls again, even if start is called.
    if (!m_disposed)
        m_poll.start();
}

void ChatController::stop()
{
    m_poll.stop();
}

void ChatController::dispose()
{
    // Set first so that any later notifyListeners or start does nothing. The callback and every
    // connection to changed() are then cut, so work still in flight reaches no one.
    m_disposed = true;
    stop();
    m_onNewMessage = nullptr;
    disconnect(this, &ChatController::changed, nullptr, nullptr);
}

void ChatController::setChatVisible(bool visible)
{
    // An unchanged value returns without a signal, so repeated calls never rebuild the screens.
    if (visible == m_chatVisible)
        return;
    m_chatVisible = visible;
    notifyListeners();
}

void ChatController::reportProblem(const QString &text)
{
    m_problem = text;
    notifyListeners();
}

QCoro::Task<> ChatController::refresh()
{
    QPointer<ChatController> self(this);
    const LineResult result = co_await call(QStringLiteral("directory"));
    // With no reply at all, nothing changes, ready included.
    if (!self || !result)
        co_return;
    if (const std::optional<int> status = lineError(result)) {
        // A 404 turns the chat off. Any other error status keeps the reply's words as the problem.
        // Either way ready is set, so the screens show the outcome.
        if (*status == 404)
            m_off = true;
        else
            m_problem = chat::words(*result);
        m_ready = true;
        notifyListeners();
        co_return;
    }
    // Only a successful directory read clears off and the problem.
    m_off = false;
    m_problem.reset();
    if (chat::isMap(*result, "me")) {
        const Json &me = (*result)["me"];
        // A missing or null account id keeps the earlier value. A name that is not a string
        // becomes none, and so does an extension that is empty after trimming.
        if (me.contains("account_id") && !me["account_id"].is_null())
            m_data.myAccountId = chat::asInt(me["account_id"]);
        m_myName = json::member(me, "name").is_string() ? std::optional(textOf(me, "name")) : std::nullopt;
        const QString extension = textOf(me, "extension").trimmed();
        m_myExtension = extension.isEmpty() ? std::nullopt : std::optional(extension);
    }
    m_data.lines = mapsIn(*result, "lines");
    // Stamped here too, so refreshLines' 30 s gate also counts from a full refresh.
    m_linesAtMs = m_clock.monotonicMs();
    // This reload announces once, and refresh announces again after setting ready.
    co_await reloadConversations();
    if (!self)
        co_return;
    m_ready = true;
    notifyListeners();
}

QCoro::Task<> ChatController::refreshLines()
{
    // With no stamp yet, the read always goes ahead.
    if (m_linesAtMs && m_clock.monotonicMs() - *m_linesAtMs < LinesEveryMs)
        co_return;
    // Stamped before the request, so calls made while this one waits are skipped, and a failed
    // read still waits out the 30 s.
    m_linesAtMs = m_clock.monotonicMs();
    QPointer<ChatController> self(this);
    const LineResult result = co_await call(QStringLiteral("directory"));
    // Unlike refresh, a failure here leaves the old lines in place.
    if (!self || isLineFailure(result))
        co_return;
    m_data.lines = mapsIn(*result, "lines");
    notifyListeners();
}

QCoro::Task<> ChatController::reloadConversations(bool announce)
{
    QPointer<ChatController> self(this);
    const LineResult result = co_await call(QStringLiteral("conversations"));
    if (!self || isLineFailure(result))
        co_return;
    m_data.conversations = mapsIn(*result, "conversations");
    // apply passes false and announces once at the end of its batch.
    if (announce)
        notifyListeners();
}

QCoro::Task<> ChatController::resync()
{
    QPointer<ChatController> self(this);
    co_await refresh();
    if (!self || !m_openId)
        co_return;
    // The open conversation's newest page in place of what it showed; this
    // device's records still sending or failed stay.
    const QString id = *m_openId;
    Json extra = Json::object();
    extra["conversation_id"] = json::utf8(id);
    extra["limit"] = PageSize;
    const LineResult result = co_await call(QStringLiteral("messages"), std::move(extra));
    // If another conversation was opened during the wait, the page is dropped.
    if (!self || !isOpen(id) || isLineFailure(result))
        co_return;
    const QList<Json> newestFirst = mapsIn(*result, "messages");
    // The service sends newest first; reversing stores oldest first, so [m3, m2, m1] becomes [m1,
    // m2, m3].
    QList<Json> page(newestFirst.rbegin(), newestFirst.rend());
    QList<Json> local;
    for (const Json &m : m_data.messages) {
        if (m.contains("_state"))
            local.append(m);
    }
    // The kept local records are folded into the fresh page, which then replaces the list.
    chat::mergeAll(page, local, now());
    m_data.messages = std::move(page);
    m_hasMore = json::boolOf(*result, "has_more");
    notifyListeners();
}

QCoro::Task<> ChatController::open(QString id)
{
    // The id is set and the list emptied before the request, so the screens switch at once and any
    // reply for a previously opened conversation fails its isOpen check.
    m_openId = id;
    m_data.messages.clear();
    // Failed file messages go with the list they were in, and so do their bytes.
    m_bytes.clear();
    m_hasMore = false;
    m_problem.reset();
    notifyListeners();
    QPointer<ChatController> self(this);
    Json extra = Json::object();
    extra["conversation_id"] = json::utf8(id);
    extra["limit"] = PageSize;
    const LineResult result = co_await call(QStringLiteral("messages"), std::move(extra));
    // With no reply, the empty conversation stays and no problem is shown.
    if (!self || !isOpen(id) || !result)
        co_return;
    if (isLineFailure(result)) {
        m_problem = chat::words(*result);
        notifyListeners();
        co_return;
    }
    QList<Json> newestFirst = mapsIn(*result, "messages");
    m_data.messages = QList<Json>(newestFirst.rbegin(), newestFirst.rend());
    m_hasMore = json::boolOf(*result, "has_more");
    notifyListeners();
    // Read is reported only while the chat tab is visible. An empty last id is ignored by
    // markRead.
    if (!m_data.messages.isEmpty() && m_chatVisible)
        markRead(id, textOf(m_data.messages.last(), "id"));
}

void ChatController::close()
{
    m_openId.reset();
    m_data.messages.clear();
    m_bytes.clear();
    notifyListeners();
    // Started without waiting; the reload announces itself when it lands.
    reloadConversations();
}

QCoro::Task<> ChatController::loadOlder()
{
    // Nothing to page from: no open conversation, the last page already reached, a load already
    // running, or no messages.
    if (!m_openId || !m_hasMore || m_loadingOlder || m_data.messages.isEmpty())
        co_return;
    const QString oldest = textOf(m_data.messages.first(), "id");
    // Without the oldest id there is no before_id to page from.
    if (oldest.isEmpty())
        co_return;
    const QString id = *m_openId;
    // Stops overlapping loads. It is cleared only after the wait, while the controller still
    // exists.
    m_loadingOlder = true;
    QPointer<ChatController> self(this);
    Json extra = Json::object();
    extra["conversation_id"] = json::utf8(id);
    extra["before_id"] = json::utf8(oldest);
    extra["limit"] = PageSize;
    const LineResult result = co_await call(QStringLiteral("messages"), std::move(extra));
    if (!self)
        co_return;
    m_loadingOlder = false;
    // A failure, or a switch to another conversation, sets hasMore false, so no further page is
    // tried.
    if (isOpen(id) && !isLineFailure(result)) {
        const QList<Json> newestFirst = mapsIn(*result, "messages");
        QList<Json> older(newestFirst.rbegin(), newestFirst.rend());
        // Older messages go in front, keeping the list oldest first.
        m_data.messages = older + m_data.messages;
        m_hasMore = json::boolOf(*result, "has_more");
    } else {
        m_hasMore = false;
    }
    notifyListeners();
}

void ChatController::markRead(QString conversationId, QString messageId)
{
    if (messageId.isEmpty())
        return;
    alerts::clearMessageAlert(conversationId); // phones only
    // A detached coroutine that takes its own copies of the ids and a QPointer, so it can finish
    // after markRead returns.
    [](QPointer<ChatController> self, QString conversationId, QString messageId) -> QCoro::Task<> {
        Json extra = Json::object();
        extra["conversation_id"] = json::utf8(conversationId);
        extra["message_id"] = json::utf8(messageId);
        const LineResult result = co_await self->call(QStringLiteral("read"), std::move(extra));
        if (!self || isLineFailure(result))
            co_return;
        // On success only the local unread count is zeroed; the list is not reloaded.
        self->replaceConversation(conversationId, [](Json &c) { c["unread_count"] = 0; });
        self->notifyListeners();
    }(QPointer<ChatController>(this), conversationId, messageId);
}

void ChatController::markOpenRead()
{
    if (!m_openId || m_data.messages.isEmpty())
        return;
    // Walks from the newest message back to the first one whose id is a string.
    for (qsizetype i = m_data.messages.size() - 1; i >= 0; --i) {
        const Json &m = m_data.messages.at(i);
        if (json::member(m, "id").is_string()) {
            markRead(*m_openId, textOf(m, "id"));
            return;
        }
    }
}

void ChatController::replaceConversation(const QString &id, const std::function<void(Json &)> &change)
{
    for (Json &c : m_data.conversations) {
        if (textOf(c, "id") == id) {
            // The change works on a copy that is then assigned back. Every conversation with a
            // matching id is changed.
            Json copy = c;
            change(copy);
            c = std::move(copy);
        }
    }
}

void ChatController::setPresence(const Json &accountId, const Json &state)
{
    const qint64 id = chat::asInt(accountId);
    // Presence events about this line's own account are ignored.
    if (m_data.myAccountId && id == *m_data.myAccountId)
        return;
    for (Json &line : m_data.lines) {
        // Every line with that account id gets the new state.
        if (chat::asInt(json::member(line, "account_id")) == id) {
            Json copy = line;
            copy["presence"] = state;
            line = std::move(copy);
        }
    }
}

void ChatController::cleared(const QString &conversationId, const QString &clearedAt)
{
    replaceConversation(conversationId, [](Json &c) {
        c["unread_count"] = 0;
        c["last_message"] = nullptr;
    });
    if (isOpen(conversationId)) {
        // In the open conversation, messages covered by the clear are dropped, and nothing older
        // remains to load.
        chat::dropCleared(m_data.messages, clearedAt, now());
        m_hasMore = false;
    }
}

QCoro::Task<> ChatController::apply(QList<Json> events)
{
    // A batch costs one merge, one reload of the list and one rebuild of the
    // screens, however many events it holds.
    QPointer<ChatController> self(this);
    // Any event other than presence reloads the conversation list once, after the loop.
    bool reload = false;
    QList<Json> arrived;  // messages for the open conversation, merged at once
    QString readUpTo;     // the newest of them from another line
    QList<Json> notices;  // the newest message of each other conversation
    // Flushed before a deletion, hide or clear, so that event also acts on messages that arrived
    // earlier in the same batch.
    const auto mergeArrived = [&] {
        chat::mergeAll(m_data.messages, arrived, now());
        arrived.clear();
    };
    for (const Json &event : events) {
        const QString type = textOf(event, "type");
        const QString conversation = textOf(event, "conversation_id");
        if (type == u"presence") {
            setPresence(json::member(event, "account_id"), json::member(event, "state"));
            continue;
        }
        reload = true;
        if (type == u"deleted" && isOpen(conversation)) {
            mergeArrived();
            const QString id = textOf(event, "message_id");
            for (Json &m : m_data.messages) {
                // An empty message id matches nothing.
                if (!id.isEmpty() && textOf(m, "id") == id)
                    m = chat::deletedCopy(m);
            }
        } else if (type == u"hidden" && isOpen(conversation)) {
            mergeArrived();
            const QString id = textOf(event, "message_id");
            m_data.messages.removeIf([&id](const Json &m) { return !id.isEmpty() && textOf(m, "id") == id; });
        } else if (type == u"cleared" && !conversation.isEmpty()) {
            mergeArrived();
            cleared(conversation, textOf(event, "cleared_at"));
        } else if (type == u"message" && chat::isMap(event, "message")) {
            const Json &message = json::member(event, "message");
            // The event's conversation id wins; otherwise the message's own is used.
            const QString in = conversation.isEmpty() ? textOf(message, "conversation_id") : conversation;
            const bool mine = lookups().isMine(message);
            if (!in.isEmpty() && isOpen(in)) {
                arrived.append(message);
                // Later qualifying messages overwrite this, so it ends at the last one in batch
                // order. This line's own messages and local records never count.
                if (!message.contains("_state") && !mine)
                    readUpTo = textOf(message, "id");
            } else if (!mine && !json::boolOf(message, "deleted")) {
                Json notice = message;
                notice["conversation_id"] = json::utf8(in);
                // One notice per conversation: a later message replaces an earlier one, so three
                // new messages in one conversation give a single notice, the last.
                notices.removeIf([&in](const Json &n) { return textOf(n, "conversation_id") == in; });
                notices.append(notice);
            }
        }
    }
    mergeArrived();
    // Read is reported only while the app is in the foreground and the chat tab is visible.
    if (!readUpTo.isEmpty() && m_openId && m_foreground && m_chatVisible)
        markRead(*m_openId, readUpTo);
    if (reload) {
        // Awaited before the notices, so the lookups below read the reloaded list.
        co_await reloadConversations(false);
        if (!self)
            co_return;
    }
    if (m_onNewMessage) {
        const chat::ChatLookups look = lookups();
        for (const Json &message : notices) {
            const QString in = textOf(message, "conversation_id");
            const QString sender = json::member(message, "sender_name").is_string()
                                       ? chat::shownText(message, "sender_name")
                                       : look.nameOf(json::member(message, "sender_account_id"));
            const QString text = chat::preview(message);
            // For a group, the title is the group's title and the text is prefixed with "sender:
            // ".
            if (look.kindOf(in) == u"group")
                m_onNewMessage(look.titleFor(in), sender + QStringLiteral(": ") + text, in);
            else
                m_onNewMessage(sender, text, in);
        }
    }
    notifyListeners();
}

std::optional<json::Json> ChatController::openRoomStart() const
{
    return lookups().openRoomStart(now());
}

std::optional<QDateTime> ChatController::openRoomSince() const
{
    const std::optional<Json> start = openRoomStart();
    if (!start)
        return std::nullopt;
    // None when the open room has no start; otherwise chatAt turns the start record into a time.
    return chat::chatAt(*start, now());
}

} // namespace tellwick
