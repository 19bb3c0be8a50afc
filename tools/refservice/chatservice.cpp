/*
 * Keeps an in-memory chat between the lines returned by the `m_lines` callback, with
 * conversations, messages, file uploads and a per-account long-poll event list. `handle` maps the
 * caller's user name to an account, checks that its line allows chat and business, and then runs
 * the named operation. Each change goes through `publish`, which appends an event to an account's
 * list and at once answers any held `wait` request for that account. A file moves in three steps:
 * `upload-url` registers an `Upload` under a token, `upload` stores the bytes by path, and only
 * then can `send` attach that path. Later, `file-url` hands out a download token that `download`
 * resolves back to the stored path.
 */
#include "chatservice.h"

#include "replies.h"

#include <QRandomGenerator>

#include <algorithm>

namespace refservice {

namespace {

// Equal to 25 × 1024 × 1024 bytes; `upload-url` refuses a larger announced size with 413.
constexpr qint64 FileLimit = 26'214'400;
// The default page size for "messages"; any requested limit is clamped to 1..100.
constexpr int PageLimit = 50;

// Gives an empty string when the value is not an object, the key is missing or the value is not a
// string, so callers cannot tell a missing field from an empty one.
QString textOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return qstr(it->get<std::string>());
}

// An account id sent as a number or as numeric text; 0 when it is neither.
qint64 idOf(const Json &value)
{
    // A double is cut toward zero (3.9 gives 3), and text that does not parse gives 0 (" 7 " gives
    // 7, "x" gives 0).
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number())
        return qint64(value.get<double>());
    if (value.is_string())
        return qstr(value.get<std::string>()).trimmed().toLongLong();
    return 0;
}

// A message's number: "m12" is 12.
qint64 numberOf(const QString &messageId)
{
    // Any id without a leading 'm', or with non-numeric text after it, gives 0, which callers
    // treat as "no message number".
    return messageId.startsWith(u'm') ? messageId.mid(1).toLongLong() : 0;
}

// A mobile number as typed, in E.164 form (Irish and British numbers).
Json e164Of(const Json &mobile)
{
    if (!mobile.is_string())
        return nullptr;
    QString digits;
    // Keeps only digits and '+', so spaces, dashes and brackets typed in the seed are dropped.
    for (const QChar c : qstr(mobile.get<std::string>())) {
        if (c.isDigit() || c == u'+')
            digits.append(c);
    }
    // "0044 20 7946" becomes "+44207946" and "087 123 4567" becomes "+353871234567"; a number that
    // already starts with '+' is left as it is.
    if (digits.startsWith(QLatin1String("00")))
        digits = u'+' + digits.mid(2);
    else if (digits.startsWith(u'0'))
        digits = QStringLiteral("+353") + digits.mid(1);
    // A string with no digits at all is reported as null rather than as an empty string.
    return digits.isEmpty() ? Json(nullptr) : Json(utf8(digits));
}

} // namespace

// The callback is called again on every lookup, so changes to the seed show up at once without
// rebuilding the service.
ChatService::ChatService(std::function<Json()> lines) : m_lines(std::move(lines)) {}

QString ChatService::nowText() const
{
    // Every timestamp uses this one UTC format with milliseconds, so `visibleTo` can parse it back
    // and the conversation sort can compare the strings directly.
    return m_now().toUTC().toString(Qt::ISODateWithMs);
}

QString ChatService::token()
{
    // Joins four random 64-bit numbers, each written in base 36; the same kind of token keys both
    // upload and download addresses.
    QString out;
    for (int i = 0; i < 4; ++i)
        out += QString::number(QRandomGenerator::system()->generate64(), 36);
    return out;
}

qint64 ChatService::accountOf(const QString &username) const
{
    const Json lines = m_lines();
    // Returns the first line with a matching user name, without checking "chat"; `lineFor` does
    // that check later. The result is 0 when no line matches.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (textOf(lines[i], "username") == username)
            return lines[i].contains("account_id") ? idOf(lines[i]["account_id"]) : qint64(i + 1);
    }
    return 0;
}

Json ChatService::lineFor(qint64 account) const
{
    const Json lines = m_lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The id is the seed's "account_id" when present, otherwise the line's position counting
        // from 1, the same rule `accountOf`, `setPresence` and the directory use.
        const qint64 id = lines[i].contains("account_id") ? idOf(lines[i]["account_id"]) : qint64(i + 1);
        if (id == account && lines[i].value("chat", true)) {
            Json line = lines[i];
            // The returned copy carries the id as an integer even when the seed wrote it as text.
            line["account_id"] = id;
            return line;
        }
    }
    return nullptr;
}

QString ChatService::nameOf(qint64 account) const
{
    // Empty when the account has no chat line or its name is not a string.
    return textOf(lineFor(account), "name");
}

bool ChatService::isMember(const QString &conversationId, qint64 account) const
{
    for (const Conversation &c : m_conversations) {
        if (c.id == conversationId)
            return c.members.contains(account);
    }
    return false;
}

ChatService::Conversation *ChatService::find(const QString &id)
{
    for (Conversation &c : m_conversations) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

bool ChatService::visibleTo(const Conversation &c, const Message &m, qint64 account) const
{
    // Messages hidden with "delete for me" are filtered first, before any clear time is
    // considered.
    if (m.hiddenFor.contains(account))
        return false;
    const auto cleared = c.clearedAt.constFind(account);
    if (cleared == c.clearedAt.constEnd())
        return true;
    const QDateTime at = QDateTime::fromString(textOf(m.record, "created_at"), Qt::ISODateWithMs);
    // The comparison is strict, so a message created in the same millisecond as a clear stays
    // hidden from that account.
    return at > *cleared;
}

Json ChatService::conversationFor(const Conversation &c, qint64 account) const
{
    Json members = Json::array();
    for (const qint64 member : c.members) {
        const QString name = nameOf(member);
        members.push_back(Json{{"account_id", member}, {"name", name.isEmpty() ? Json(nullptr) : Json(utf8(name))}});
    }
    // Messages are stored oldest first, so after the loop this holds the newest message this
    // account can see.
    Json last = nullptr;
    int unread = 0;
    const qint64 readUpTo = c.readUpTo.value(account, 0);
    for (const Message &m : c.messages) {
        if (!visibleTo(c, m, account))
            continue;
        last = m.record;
        // Counts visible, undeleted messages from others that are numbered above the read mark;
        // with readUpTo 5 and such messages m4, m6 and m7, the count is 2.
        if (idOf(m.record["sender_account_id"]) != account && !m.record.value("deleted", false)
            && numberOf(textOf(m.record, "id")) > readUpTo)
            ++unread;
    }
    Json out = Json::object();
    out["id"] = utf8(c.id);
    out["kind"] = utf8(c.kind);
    out["title"] = utf8(c.title);
    out["members"] = members;
    out["last_message"] = last;
    // A conversation with no visible messages gets a null time, which the "conversations" sort
    // places last.
    out["last_message_at"] = last.is_object() ? last["created_at"] : Json(nullptr);
    out["unread_count"] = unread;
    return out;
}

void ChatService::publish(qint64 account, Json event)
{
    // The list index plus one is the event's number, so the list size is the cursor a client holds
    // after seeing everything.
    m_events[account].append(std::move(event));
    answerWaiters(account);
}

void ChatService::publishAll(const Conversation &c, const Json &event)
{
    // Reaches only the members as they are at this moment; an account added later does not receive
    // earlier events.
    for (const qint64 member : c.members)
        publish(member, event);
}

void ChatService::answerWaiters(qint64 account)
{
    const QList<Json> &events = m_events[account];
    // Iterates over a copy because answered waiters are removed from `m_waiters` inside the loop.
    const auto waiters = m_waiters;
    for (const auto &w : waiters) {
        // Only waiters of this account whose cursor lags behind its list are answered; the others
        // stay held.
        if (w->account != account || w->after >= events.size())
            continue;
        m_waiters.removeOne(w);
        // Stopping the timer keeps the timeout from answering a request that is already answered;
        // if it fires anyway, its `removeOne` fails and it returns.
        w->timeout->stop();
        Json list = Json::array();
        for (qsizetype i = w->after; i < events.size(); ++i)
            list.push_back(events.at(i));
        // The reply carries every event after the waiter's cursor, plus the new cursor; with a
        // cursor of 2 and 4 events, it returns events 3 and 4 with cursor "4".
        w->answer(json(200, Json{{"cursor", utf8(QString::number(events.size()))}, {"events", list}}));
    }
}

void ChatService::setPresence(qint64 account, const QString &state)
{
    // Setting the state a line already has publishes nothing; an account never seen counts as
    // offline.
    if (m_presence.value(account, QStringLiteral("offline")) == state)
        return;
    m_presence[account] = state;
    const Json lines = m_lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const qint64 other = lines[i].contains("account_id") ? idOf(lines[i]["account_id"]) : qint64(i + 1);
        // Every other chat line gets the event, whether or not it is polling, so it is waiting in
        // its list at the next `wait`.
        if (other != account && lines[i].value("chat", true))
            publish(other, Json{{"type", "presence"}, {"account_id", account}, {"state", utf8(state)}});
    }
}

void ChatService::markOnline(qint64 account)
{
    setPresence(account, QStringLiteral("online"));
    // Each account gets one single-shot timer, made on first use and restarted by every `wait`.
    // With the default settings it marks the line offline after 30 000 + 45 000 = 75 000 ms
    // without a new `wait`.
    auto &timer = m_offlineTimers[account];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, this,
                         [this, account] { setPresence(account, QStringLiteral("offline")); });
    }
    // A held wait keeps the line online; the timer runs from its start.
    timer->start(int(m_settings.waitMs + m_settings.offlineMs));
}

HttpResponse ChatService::wait(qint64 account, const Json &body)
{
    // Each poll counts as activity, even one that is answered at once.
    markOnline(account);
    const qsizetype count = m_events[account].size();
    const QString cursor = textOf(body, "cursor");
    bool ok = false;
    const qint64 after = cursor.toLongLong(&ok);
    // A missing, non-numeric, negative or future cursor gets an empty reply with the current
    // cursor, so the client starts over from now instead of replaying old events.
    if (cursor.isEmpty() || !ok || after < 0 || after > count)
        return json(200, Json{{"cursor", utf8(QString::number(count))}, {"events", Json::array()}});
    // A cursor behind the list is answered at once with the backlog; with 3 events and cursor "1",
    // events 2 and 3 are returned with cursor "3".
    if (after < count) {
        Json list = Json::array();
        for (qsizetype i = after; i < count; ++i)
            list.push_back(m_events[account].at(i));
        return json(200, Json{{"cursor", utf8(QString::number(count))}, {"events", list}});
    }
    // An up-to-date cursor is held: the response carries only a `later` callback, and the server
    // calls it with the function that sends the eventual answer.
    HttpResponse held;
    held.later = [this, account, after](HttpResponse::Answer answer) {
        auto w = std::make_shared<Waiter>();
        w->account = account;
        w->after = after;
        w->answer = std::move(answer);
        w->timeout = std::make_shared<QTimer>();
        w->timeout->setSingleShot(true);
        // The timer's slot holds only a weak reference, because the waiter owns the timer; a
        // strong one would form a cycle that never frees.
        std::weak_ptr<Waiter> weak = w;
        QObject::connect(w->timeout.get(), &QTimer::timeout, this, [this, weak, after] {
            const auto waiter = weak.lock();
            // The waiter is answered only if this removal succeeds, so a waiter that
            // `answerWaiters` already answered is never answered twice.
            if (!waiter || !m_waiters.removeOne(waiter))
                return;
            waiter->answer(
                json(200, Json{{"cursor", utf8(QString::number(after))}, {"events", Json::array()}}));
        });
        // On timeout the reply keeps the client's cursor and carries no events.
        w->timeout->start(int(m_settings.waitMs));
        m_waiters.append(w);
    };
    return held;
}

HttpResponse ChatService::handle(const QString &op, const QString &username, const Json &body, const QByteArray &host)
{
    // User names that match no line, and lines with "chat": false, both end in the 404 below.
    const qint64 me = accountOf(username);
    const Json myLine = lineFor(me);
    if (!myLine.is_object())
        return error(404, "not_found");
    // A line without the "business" flag counts as allowed; only an explicit false is refused.
    if (!myLine.value("business", true))
        return error(403, "no_business");

    if (op == u"wait")
        return wait(me, body);
    if (op == u"directory") {
        Json lines = Json::array();
        const Json all = m_lines();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const qint64 id = all[i].contains("account_id") ? idOf(all[i]["account_id"]) : qint64(i + 1);
            if (id == me || !all[i].value("chat", true))
                continue;
            Json line = Json::object();
            line["account_id"] = id;
            line["name"] = all[i].value("name", Json(nullptr));
            line["extension"] = all[i].value("extension", Json(""));
            line["username"] = all[i].value("username", Json(""));
            // The mobile number is given in E.164 form, or null when the seed has no usable
            // digits.
            line["mobile"] = e164Of(all[i].value("mobile", Json(nullptr)));
            line["presence"] = utf8(m_presence.value(id, QStringLiteral("offline")));
            lines.push_back(line);
        }
        Json meRecord{{"account_id", me},
                      {"name", myLine.value("name", Json(nullptr))},
                      {"extension", myLine.value("extension", Json(""))}};
        return json(200, Json{{"me", meRecord}, {"lines", lines}});
    }
    if (op == u"conversations") {
        // Only conversations that still list this account are shown, so a member removed from a
        // group no longer sees it.
        QList<const Conversation *> mine;
        for (const Conversation &c : m_conversations) {
            if (c.members.contains(me))
                mine.append(&c);
        }
        Json list = Json::array();
        for (const Conversation *c : mine)
            list.push_back(conversationFor(*c, me));
        // Sorts newest activity first by comparing the ISO strings; the stable sort keeps creation
        // order among conversations without messages.
        std::stable_sort(list.begin(), list.end(), [](const Json &a, const Json &b) {
            const auto at = [](const Json &c) {
                return c["last_message_at"].is_string() ? c["last_message_at"].get<std::string>() : std::string();
            };
            return at(a) > at(b);
        });
        return json(200, Json{{"conversations", list}});
    }
    if (op == u"open-direct") {
        // A missing or unreadable account id gives 0, which fails the line lookup unless some chat
        // line resolves to 0.
        const qint64 other = idOf(body.value("account_id", Json(nullptr)));
        if (other == me)
            return error(400, "bad_request");
        if (!lineFor(other).is_object())
            return error(404, "not_found");
        // Opening a direct chat twice with the same person returns the existing conversation, in
        // either direction, instead of making a second one.
        for (const Conversation &c : m_conversations) {
            if (c.kind == u"direct" && c.members.size() == 2 && c.members.contains(me) && c.members.contains(other))
                return json(200, Json{{"conversation_id", utf8(c.id)}});
        }
        Conversation c;
        // Conversation ids are "c" plus a counter, so each id is given out once.
        c.id = QStringLiteral("c%1").arg(m_nextConversation++);
        c.kind = QStringLiteral("direct");
        c.members = {me, other};
        m_conversations.append(c);
        publishAll(c, Json{{"type", "conversation"}, {"conversation_id", utf8(c.id)}});
        return json(200, Json{{"conversation_id", utf8(c.id)}});
    }
    if (op == u"create-group") {
        Conversation c;
        // The counter is advanced before the member check, so a refused group still uses up a
        // number.
        c.id = QStringLiteral("c%1").arg(m_nextConversation++);
        c.kind = QStringLiteral("group");
        c.title = textOf(body, "title").trimmed();
        // The creator is always the first member; later ids equal to it or to each other are
        // skipped, as are accounts without a chat line.
        c.members = {me};
        for (const Json &id : body.value("account_ids", Json::array())) {
            const qint64 account = idOf(id);
            if (lineFor(account).is_object() && !c.members.contains(account))
                c.members.append(account);
        }
        // A group needs at least one other valid member besides the creator.
        if (c.members.size() < 2)
            return error(400, "no_members");
        m_conversations.append(c);
        publishAll(c, Json{{"type", "conversation"}, {"conversation_id", utf8(c.id)}});
        return json(200, Json{{"conversation_id", utf8(c.id)}});
    }
    if (op == u"file-url") {
        // Searches every conversation of the caller, so the request needs no conversation id;
        // deleted messages, hidden ones and messages without a file give 404.
        const QString id = textOf(body, "message_id");
        for (const Conversation &c : m_conversations) {
            if (!c.members.contains(me))
                continue;
            for (const Message &m : c.messages) {
                if (textOf(m.record, "id") != id || !visibleTo(c, m, me) || m.path.isEmpty()
                    || m.record.value("deleted", false))
                    continue;
                // Each call creates a new download token pointing to the same stored path.
                const QString t = token();
                m_downloads.insert(t, m.path);
                return json(200, Json{{"url", "https://" + host.toStdString() + "/_files/" + utf8(t)}});
            }
        }
        return error(404, "not_found");
    }

    // The rest name a conversation of this line.
    Conversation *c = find(textOf(body, "conversation_id"));
    // A missing conversation and one the caller does not belong to get the same 404.
    if (!c || !c->members.contains(me))
        return error(404, "not_found");

    if (op == u"messages") {
        // A non-numeric limit reads as 0 and is clamped to 1.
        const int limit = std::clamp(int(idOf(body.value("limit", Json(PageLimit)))), 1, 100);
        // `before_id` is exclusive; a value that does not parse gives 0, which turns the filter
        // off.
        const qint64 before = body.contains("before_id") ? numberOf(textOf(body, "before_id")) : 0;
        Json list = Json::array();
        bool more = false;
        // Walks from newest to oldest, so the page is newest first and the next page uses its last
        // id as `before_id`.
        for (qsizetype i = c->messages.size() - 1; i >= 0; --i) {
            const Message &m = c->messages.at(i);
            if (!visibleTo(*c, m, me) || (before > 0 && numberOf(textOf(m.record, "id")) >= before))
                continue;
            // Finding one more visible message once the page is full is what sets `has_more`. With
            // m1..m5, before "m5" and limit 2, the page is m4 and m3, and has_more is true.
            if (int(list.size()) == limit) {
                more = true;
                break;
            }
            list.push_back(m.record);
        }
        return json(200, Json{{"messages", list}, {"has_more", more}});
    }
    if (op == u"read") {
        const QString id = textOf(body, "message_id");
        for (const Message &m : c->messages) {
            if (textOf(m.record, "id") == id) {
                // The read mark only moves forward: with a mark at 7, reading m5 leaves it at 7.
                // The message only has to exist in this conversation, even if the caller hid it.
                c->readUpTo[me] = std::max(c->readUpTo.value(me, 0), numberOf(id));
                return json(200, Json{{"ok", true}});
            }
        }
        return error(404, "not_found");
    }
    if (op == u"send") {
        const Json bodyText = body.value("body", Json(nullptr));
        const QString text = bodyText.is_string() ? qstr(bodyText.get<std::string>()) : QString();
        // Without a client id each send gets a random one, so such sends are never treated as
        // repeats.
        QString clientId = textOf(body, "client_id");
        if (clientId.isEmpty())
            clientId = token();
        // A retry with the same client id gets the message already made.
        for (const Message &m : c->messages) {
            // The repeat check runs before any validation, so a repeat is answered even if its new
            // body would be refused.
            if (textOf(m.record, "client_id") == clientId && idOf(m.record["sender_account_id"]) == me)
                return json(200, Json{{"message", m.record}});
        }
        Message m;
        Json attachment = nullptr;
        if (body.contains("attachment_path")) {
            m.path = textOf(body, "attachment_path");
            const Upload *upload = nullptr;
            // Only an upload made for this conversation, with its bytes already stored, can be
            // attached; a path from another conversation gives 400.
            for (const Upload &u : m_uploads) {
                if (u.path == m.path && u.conversation == c->id && m_files.contains(u.path))
                    upload = &u;
            }
            if (!upload)
                return error(400, "bad_attachment");
            // The path has the form "chat/<conversation>/<token>/<name>", and `upload-url`
            // replaced any '/' in the name, so section 3 is the whole file name. Size and mime
            // type come from what was declared at `upload-url`.
            attachment = Json{{"name", utf8(m.path.section(u'/', 3))}, {"mime", utf8(upload->mime)},
                              {"size", upload->size}};
        }
        // Whitespace-only text is allowed only with an attachment; it is then stored as typed.
        if (text.trimmed().isEmpty() && attachment.is_null())
            return error(400, "empty_message");
        // The limit counts UTF-16 code units, as `QString::size` does.
        if (text.size() > 4000)
            return error(413, "too_large");
        const QString name = nameOf(me);
        m.record = Json::object();
        // Message numbers come from one counter shared by all conversations, so within a
        // conversation a higher number always means a later message, which the paging, read and
        // unread comparisons depend on.
        m.record["id"] = utf8(QStringLiteral("m%1").arg(m_nextMessage++));
        m.record["client_id"] = utf8(clientId);
        m.record["conversation_id"] = utf8(c->id);
        m.record["sender_account_id"] = me;
        m.record["sender_name"] = name.isEmpty() ? Json(nullptr) : Json(utf8(name));
        m.record["body"] = text.isEmpty() ? Json(nullptr) : Json(utf8(text));
        m.record["created_at"] = utf8(nowText());
        m.record["deleted"] = false;
        m.record["attachment"] = attachment;
        c->messages.append(m);
        // Sending marks everything up to the sender's own message as read for the sender.
        c->readUpTo[me] = numberOf(textOf(m.record, "id"));
        // The sender is a member too, so it receives the event as well as the reply.
        publishAll(*c, Json{{"type", "message"}, {"conversation_id", utf8(c->id)}, {"message", m.record}});
        return json(200, Json{{"message", m.record}});
    }
    if (op == u"delete") {
        const QString id = textOf(body, "message_id");
        const QString scope = textOf(body, "for");
        // Any scope other than exactly "everyone" or "me" is refused before any message is looked
        // up.
        if (scope != u"everyone" && scope != u"me")
            return error(400, "bad_request");
        for (Message &m : c->messages) {
            if (textOf(m.record, "id") != id || !visibleTo(*c, m, me))
                continue;
            // Hiding affects only the caller, so only the caller's event list is told.
            if (scope == u"me") {
                m.hiddenFor.append(me);
                publish(me, Json{{"type", "hidden"}, {"conversation_id", utf8(c->id)}, {"message_id", utf8(id)}});
                return json(200, Json{{"ok", true}});
            }
            if (idOf(m.record["sender_account_id"]) != me)
                return error(403, "not_sender");
            // The record stays in the list with its number, so paging and read marks are
            // unchanged; file-url then refuses it because it is marked deleted.
            m.record["deleted"] = true;
            m.record["body"] = nullptr;
            m.record["attachment"] = nullptr;
            publishAll(*c, Json{{"type", "deleted"}, {"conversation_id", utf8(c->id)}, {"message_id", utf8(id)}});
            return json(200, Json{{"message", m.record}});
        }
        return error(404, "not_found");
    }
    if (op == u"clear") {
        const QString at = nowText();
        // The stored time is parsed from the same text that is sent back, so it has the same
        // millisecond precision as the message times it is compared with.
        c->clearedAt[me] = QDateTime::fromString(at, Qt::ISODateWithMs);
        publish(me, Json{{"type", "cleared"}, {"conversation_id", utf8(c->id)}, {"cleared_at", utf8(at)}});
        return json(200, Json{{"cleared_at", utf8(at)}});
    }
    if (op == u"group-members") {
        if (c->kind != u"group")
            return error(400, "not_a_group");
        // The event goes to the members as they were before the change, so removed members are
        // also told; newly added ones get it separately below.
        const Json event{{"type", "members"}, {"conversation_id", utf8(c->id)}};
        publishAll(*c, event);
        // Removals run before additions, so an id listed in both ends up a member.
        for (const Json &id : body.value("remove", Json::array()))
            c->members.removeAll(idOf(id));
        for (const Json &id : body.value("add", Json::array())) {
            const qint64 account = idOf(id);
            if (lineFor(account).is_object() && !c->members.contains(account)) {
                c->members.append(account);
                publish(account, event);
            }
        }
        return json(200, Json{{"ok", true}});
    }
    if (op == u"upload-url") {
        const qint64 size = idOf(body.value("size", Json(nullptr)));
        // Replacing '/' keeps the stored path at exactly four parts, which `send` relies on to
        // recover the name.
        const QString name = textOf(body, "file_name").trimmed().replace(u'/', u'_');
        // The size is parsed like an account id, so non-numeric text gives 0 and is refused.
        if (size <= 0 || name.isEmpty())
            return error(400, "bad_request");
        if (size > FileLimit)
            return error(413, "too_large");
        const QString t = token();
        Upload u;
        u.conversation = c->id;
        // The random token in the path keeps two uploads with the same name apart.
        u.path = QStringLiteral("chat/%1/%2/%3").arg(c->id, t, name);
        u.mime = textOf(body, "mime").isEmpty() ? QStringLiteral("application/octet-stream") : textOf(body, "mime");
        u.size = size;
        // With the default settings, the upload address works for 15 × 60 000 = 900 000 ms from
        // now.
        u.expiresAt = m_now().addMSecs(m_settings.uploadMs);
        m_uploads.insert(t, u);
        return json(200, Json{{"signed_upload_url", "https://" + host.toStdString() + "/_upload/" + utf8(t)},
                              {"path", utf8(u.path)}});
    }
    return error(404, "not_found");
}

HttpResponse ChatService::upload(const QString &token, const HttpRequest &request)
{
    const auto it = m_uploads.find(token);
    if (it == m_uploads.end())
        return error(404, "not_found");
    // A used token and an expired one both give "expired", so each token accepts one body.
    if (it->used || it->expiresAt <= m_now())
        return error(400, "expired");
    // The body must match the announced size exactly, neither shorter nor longer.
    if (request.body.size() != it->size)
        return error(400, "size_mismatch");
    it->used = true;
    // The stored type is the request's Content-Type header, which `download` serves; the message's
    // attachment keeps the type declared at `upload-url`.
    m_files.insert(it->path, StoredFile{request.body, QString::fromUtf8(request.header("content-type"))});
    return json(200, Json{{"ok", true}});
}

HttpResponse ChatService::download(const QString &token)
{
    // An unknown download token and a token whose file is missing both give 404.
    const auto it = m_files.constFind(m_downloads.value(token));
    if (it == m_files.constEnd())
        return error(404, "not_found");
    return {200, it->mime.toUtf8(), it->bytes};
}

} // namespace refservice
