/*
 * Holds the in-memory state of a reference line service, built from a JSON seed by fromSeed, and
 * answers each HTTP request with it. handle first takes the test controls, then logs the request
 * when recording is on, then tries the scripted replies in list order, and only then calls serve.
 * serve routes file transfers and chat actions to the chat service, setup links and pairing to
 * their own methods, and authenticated /line/ requests to lineRequest. lineRequest reads and
 * changes the line records and the shared business object (staff, messages, forward phone). The
 * chat and video services are built on first use and read the same line records and the same
 * clock, m_now.
 */
#include "linestate.h"

#include "replies.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QRegularExpression>
#include <QUrlQuery>

namespace refservice {

namespace {

// A member as text: strings as they are, numbers in their JSON form, others empty.
QString textOf(const Json &object, const char *key)
{
    // Missing and null members give empty text, and so do booleans, arrays and objects. Numbers
    // come out in their JSON text, so 42 gives "42" and 1.5 gives "1.5".
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return qstr(it->get<std::string>());
    if (it->is_number())
        return qstr(it->dump());
    return {};
}

// A missing or non-ISO value gives nullopt, so a link or code seeded without a readable
// "expires_at" has no expiry at all.
std::optional<QDateTime> timeOf(const Json &object, const char *key)
{
    const QString text = textOf(object, key);
    if (text.isEmpty())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

// Keeps digits and '+', and drops spaces, hyphens and parentheses. Any other character empties the
// whole result so that the patterns below reject it. For example, "(01) 234-5678" becomes
// "012345678".
QString digitsOf(const QString &number)
{
    QString out;
    for (const QChar c : number) {
        if (c.isDigit() || c == u'+')
            out.append(c);
        else if (c != u' ' && c != u'-' && c != u'(' && c != u')')
            return {};
    }
    return out;
}

// Matches a leading +353 or 0, then a digit from 1 to 9, then 6 to 9 more digits. "01 234 5678"
// becomes "012345678", which is 0, then 1, then seven digits, so it matches.
bool isIrishNumber(const QString &number)
{
    static const QRegularExpression irish(QStringLiteral("^(\\+353|0)[1-9]\\d{6,9}$"));
    return irish.match(digitsOf(number)).hasMatch();
}

// Only surrounding whitespace is trimmed, so "1 23" fails while " 123 " passes.
bool isExtension(const QString &number)
{
    static const QRegularExpression extension(QStringLiteral("^\\d{3}$"));
    return extension.match(number.trimmed()).hasMatch();
}

// Matches +353 or 0, then 8 and eight digits; or +44 or 0, then 7 and nine digits. "087 123 4567"
// becomes "0871234567", which matches the first form.
bool isMobile(const QString &number)
{
    static const QRegularExpression mobile(QStringLiteral("^((\\+353|0)8\\d{8}|(\\+44|0)7\\d{9})$"));
    return mobile.match(digitsOf(number)).hasMatch();
}

// The optional text members of a staff write: blank and null both clear.
Json optionalText(const Json &body, const char *key)
{
    // Trimming makes a value of only spaces count as blank, so it is stored as null.
    const QString text = textOf(body, key).trimmed();
    return text.isEmpty() ? Json(nullptr) : Json(utf8(text));
}

// Has 31 symbols: the capital letters without I, L and O, and the digits 2 to 9. The size passed
// to bounded leaves out the trailing NUL.
constexpr char CodeAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

} // namespace

// Read with textOf, so a numeric username comes back as its JSON text.
QString LineState::Line::username() const
{
    return textOf(record, "username");
}

// Only the "lines" list is checked, and the first bad line fails the whole seed, with the reason
// stored in *why when that pointer is given. Every other section falls back to a default.
std::optional<LineState> LineState::fromSeed(const Json &seed, QString *why)
{
    const auto fail = [why](const QString &text) -> std::optional<LineState> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    if (!seed.is_object() || !seed.contains("lines") || !seed["lines"].is_array())
        return fail(QStringLiteral("the seed needs a \"lines\" list"));

    LineState state;
    state.m_business = seed.value("business", Json::object());
    if (!state.m_business.contains("staff"))
        state.m_business["staff"] = Json::array();
    if (!state.m_business.contains("messages"))
        state.m_business["messages"] = Json::array();
    // The next staff id ends up above the largest id that reads as an integer. With ids 3 and "7"
    // it becomes at least 8. Ids that are not numbers are ignored.
    for (const Json &staff : state.m_business["staff"]) {
        bool ok = false;
        const qint64 id = textOf(staff, "id").toLongLong(&ok);
        if (ok)
            state.m_nextStaffId = std::max(state.m_nextStaffId, id + 1);
    }
    for (const Json &line : seed["lines"]) {
        if (!line.is_object() || textOf(line, "username").isEmpty() || textOf(line, "password").isEmpty())
            return fail(QStringLiteral("every line needs a \"username\" and a \"password\""));
        state.m_lines.append(Line{line});
    }
    // A link without a token gets empty text, and setupLink never matches empty text. "used"
    // defaults to false.
    for (const Json &link : seed.value("setup_links", Json::array()))
        state.m_setupLinks.append({textOf(link, "token"), textOf(link, "line"), link.value("used", false),
                                   timeOf(link, "expires_at")});
    for (const Json &code : seed.value("pairing_codes", Json::array()))
        state.m_pairingCodes.append({textOf(code, "code"), textOf(code, "line"), timeOf(code, "expires_at")});
    for (const Json &reply : seed.value("scripted", Json::array()))
        state.m_scripted.append(scriptedFrom(reply));
    state.m_chatSeed = seed.value("chat", Json::object());
    state.m_videoSeed = seed.value("video", Json::object());
    state.m_sip = seed.value("sip", Json::object());
    state.m_record = seed.value("record", false);
    // With no limits given, pairing allows 5 failures in a 600-second window.
    const Json limits = seed.value("limits", Json::object());
    state.m_pairFailureLimit = limits.value("pair_failures", 5);
    state.m_pairWindowMs = qint64(limits.value("pair_window_seconds", 600)) * 1000;
    return state;
}

// An empty method matches any method. The default of -1 for times, and 0 too, never trigger
// removal in handle, so such a reply stays for good.
LineState::Scripted LineState::scriptedFrom(const Json &reply)
{
    Scripted s;
    s.method = textOf(reply, "method").toUtf8();
    s.path = textOf(reply, "path");
    s.response.status = reply.value("status", 200);
    s.response.contentType = textOf(reply, "content_type").toUtf8();
    s.response.body = reply.contains("body_base64") ? QByteArray::fromBase64(textOf(reply, "body_base64").toLatin1())
                                                    : textOf(reply, "body").toUtf8();
    s.echo = reply.value("echo", false);
    s.response.stall = reply.value("stall", false);
    s.response.drop = reply.value("drop", false);
    s.times = reply.value("times", -1);
    s.delayMs = reply.value("delay_ms", 0);
    // A delay with no status, body, echo, stall or drop is a pass-through: after the delay, the
    // real route answers.
    s.passThrough = s.delayMs > 0 && !reply.contains("status") && !reply.contains("body") && !s.echo
                    && !s.response.stall && !s.response.drop;
    return s;
}

// Built on first use, so the value that fromSeed returns carries no service yet. The lambda
// rebuilds the list from m_lines on each call, so the chat sees later changes to a record.
ChatService &LineState::chat()
{
    if (!m_chat) {
        m_chat = std::make_shared<ChatService>([this] {
            Json lines = Json::array();
            for (const Line &line : m_lines)
                lines.push_back(line.record);
            return lines;
        });
        m_chat->setClock([this] { return m_now(); });
        ChatService::Settings &settings = m_chat->settings();
        // The hold and upload times are given in seconds and may be fractional; 1.5 gives 1500 ms.
        // The defaults are 30 and 900 seconds.
        settings.waitMs = qint64(m_chatSeed.value("wait_seconds", 30.0) * 1000);
        settings.uploadMs = qint64(m_chatSeed.value("upload_seconds", 900.0) * 1000);
    }
    return *m_chat;
}

VideoRooms &LineState::video()
{
    // Built lazily like the chat, from the seed's "video" section, and on the same clock.
    if (!m_video)
        m_video = std::make_shared<VideoRooms>(VideoRooms::serverFrom(m_videoSeed), [this] { return m_now(); });
    return *m_video;
}

// A conversation's room: a token for a member of the conversation, and which
// of the line's conversations have a room open now.
HttpResponse LineState::videoRequest(const QString &path, const Line &line, const Json &body)
{
    // "business" defaults to true. A line with false gets 403 on every video path, before any
    // account lookup.
    if (!line.record.value("business", true))
        return error(403, "no_business");
    const qint64 me = chat().accountOf(line.username());
    if (path == u"/line/video/token") {
        if (!video().available())
            return error(503, "video_unavailable");
        const auto room = body.find("room");
        // The room must be a string that goodRoomName accepts and a conversation the line is a
        // member of.
        if (room == body.end() || !room->is_string() || !VideoRooms::goodRoomName(qstr(room->get<std::string>())))
            return error(400, "bad_room");
        const QString id = qstr(room->get<std::string>());
        if (!chat().isMember(id, me))
            return error(403, "not_member");
        return video().token(line.record, id);
    }
    if (path == u"/line/video/rooms") {
        // Only the line's own conversations, at most 50 of them.
        QStringList ids;
        // A "rooms" value that is not an array counts as empty. Non-strings and conversations the
        // line does not belong to are skipped silently, and the cap of 50 counts only accepted
        // ids.
        const Json asked = body.value("rooms", Json::array());
        for (const Json &id : asked.is_array() ? asked : Json::array()) {
            if (ids.size() == 50)
                break;
            if (id.is_string() && chat().isMember(qstr(id.get<std::string>()), me))
                ids << qstr(id.get<std::string>());
        }
        return video().rooms(ids);
    }
    return error(404, "not_found");
}

// Test controls: POST /_script adds a scripted reply; POST /_control changes
// the chat's hold and upload times ("wait_seconds", "upload_seconds"), sets
// a line's presence ("presence": {"username", "state"}) or has a line send
// many messages at once ("sends": {"username", "conversation_id", "count",
// "body"}: bodies "BODY 1" to "BODY COUNT", each sent as the line would).
HttpResponse LineState::control(const HttpRequest &request)
{
    // Parsed with exceptions off, so invalid JSON comes back discarded, fails the object check and
    // gets 400.
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    if (!body.is_object())
        return error(400, "bad_request");
    if (request.path == u"/_script") {
        m_scripted.append(scriptedFrom(body));
        return json(200, Json{{"ok", true}});
    }
    ChatService::Settings &settings = chat().settings();
    if (body.contains("wait_seconds"))
        settings.waitMs = qint64(body["wait_seconds"].get<double>() * 1000);
    if (body.contains("upload_seconds"))
        settings.uploadMs = qint64(body["upload_seconds"].get<double>() * 1000);
    if (body.contains("presence")) {
        const Json &p = body["presence"];
        chat().setPresence(chat().accountOf(textOf(p, "username")), textOf(p, "state"));
    }
    if (body.contains("sends") && body["sends"].is_object()) {
        const Json &sends = body["sends"];
        // A missing or non-integer count means no sends. With count 3 and body "hi", the client
        // ids are bulk-1 to bulk-3 and the bodies are "hi 1" to "hi 3".
        const qint64 count = sends.value("count", Json(0)).is_number_integer() ? sends["count"].get<qint64>() : 0;
        for (qint64 i = 1; i <= count; ++i) {
            Json send{{"conversation_id", sends.value("conversation_id", Json(""))},
                      {"client_id", "bulk-" + std::to_string(i)},
                      {"body", textOf(sends, "body").toStdString() + " " + std::to_string(i)}};
            const HttpResponse sent = chat().handle(QStringLiteral("send"), textOf(sends, "username"), send,
                                                    request.header("host"));
            // The first failed send is returned as it is. Sends already made, and the settings and
            // presence changed above, stay in place.
            if (sent.status != 200)
                return sent;
        }
    }
    return json(200, Json{{"ok", true}});
}

HttpResponse LineState::handle(const HttpRequest &request)
{
    // Control paths come before recording and scripts, so they are never logged and cannot be
    // scripted.
    if (request.method == "POST" && (request.path == u"/_script" || request.path == u"/_control"))
        return control(request);
    const bool fileTransfer = request.path.startsWith(u"/_upload/") || request.path.startsWith(u"/_files/");
    // File transfers are never logged. GET /_received returns the log without adding itself to it,
    // and with recording off it falls through to the 404 routes.
    if (m_record && !fileTransfer) {
        if (request.method == "GET" && request.path == u"/_received")
            return json(200, m_received);
        // Bodies that are not JSON are logged as raw text. Object bodies lose their "password"
        // member first.
        Json body = Json::parse(request.body.toStdString(), nullptr, false);
        if (body.is_discarded())
            body = request.body.toStdString();
        else if (body.is_object())
            body.erase("password");
        m_received.push_back(Json{{"method", request.method.toStdString()}, {"path", utf8(request.path)}, {"body", body}});
    }
    // The first entry whose path and method match wins, in the order the entries were added.
    for (qsizetype i = 0; i < m_scripted.size(); ++i) {
        const Scripted s = m_scripted.at(i);
        if ((!s.method.isEmpty() && s.method != request.method) || s.path != request.path)
            continue;
        // The count drops on the stored entry, while s stays a copy, so removal is safe. With
        // times 2, the second hit takes it to 0 and removes the entry. Every branch below returns,
        // so the loop never goes on past a removal.
        if (s.times > 0 && --m_scripted[i].times == 0)
            m_scripted.removeAt(i);
        if (s.delayMs > 0) {
            HttpResponse later;
            // The timer starts only when the server hands over the answer function. The request is
            // copied into the lambdas because the caller's request object is gone by the time they
            // run.
            later.later = [this, s, request](HttpResponse::Answer answer) {
                QTimer::singleShot(s.delayMs, [this, s, request, answer] {
                    if (!s.passThrough) {
                        answer(s.response);
                        return;
                    }
                    // A pass-through runs the real route after the delay. If that route answers
                    // later too, the same answer function is passed along to it.
                    const HttpResponse served = serve(request);
                    if (served.later)
                        served.later(answer);
                    else
                        answer(served);
                });
            };
            return later;
        }
        if (!s.echo)
            return s.response;
        // An echo always answers 200 with the request's content type and its body, parsed as JSON
        // or else kept as text.
        Json received = Json::object();
        received["content_type"] = request.header("content-type").toStdString();
        received["body"] = Json::parse(request.body.toStdString(), nullptr, false);
        if (received["body"].is_discarded())
            received["body"] = request.body.toStdString();
        return json(200, received);
    }
    return serve(request);
}

HttpResponse LineState::serve(const HttpRequest &request)
{
    if (request.path.startsWith(u"/_upload/")) {
        if (request.method != "PUT")
            return error(405, "method_not_allowed");
        // mid(9) strips "/_upload/" and mid(8) strips "/_files/", leaving the name that the chat
        // service is given.
        return chat().upload(request.path.mid(9), request);
    }
    if (request.path.startsWith(u"/_files/")) {
        if (request.method != "GET")
            return error(405, "method_not_allowed");
        return chat().download(request.path.mid(8));
    }
    if (request.path.startsWith(u"/p/")) {
        if (request.method != "GET")
            return error(405, "method_not_allowed");
        return setupLink(request);
    }
    if (request.path == u"/pair") {
        if (request.method != "POST")
            return error(405, "method_not_allowed");
        return pair(request);
    }
    if (!request.path.startsWith(u"/line/"))
        return error(404, "not_found");
    if (request.method != "POST")
        return error(405, "method_not_allowed");

    // Every line request carries the line's credentials.
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return error(400, "bad_request");
    Line *line = findLine(textOf(body, "username"));
    const auto password = body.find("password");
    // A missing line, a missing password and a non-string password all give the same 401, so the
    // reply does not show which part was wrong.
    if (!line || password == body.end() || !password->is_string()
        || *password != line->record["password"])
        return error(401, "unauthorized");
    // Suspension is checked only after the credentials, so a wrong password on a suspended line
    // still gets 401.
    if (line->record.value("suspended", false))
        return error(403, "line_suspended");
    return lineRequest(request, *line, body);
}

// An empty username never matches. When usernames repeat, the first line in seed order wins.
LineState::Line *LineState::findLine(const QString &username)
{
    for (Line &line : m_lines) {
        if (!username.isEmpty() && line.username() == username)
            return &line;
    }
    return nullptr;
}

// A missing forward phone or agent name is reported as null. The staff list includes people marked
// inactive.
Json LineState::transferReply() const
{
    Json reply = Json::object();
    reply["forward_phone"] = m_business.value("forward_phone", Json(nullptr));
    reply["agent_name"] = m_business.value("agent_name", Json(nullptr));
    reply["staff"] = m_business["staff"];
    return reply;
}

// Ids are compared as text, so the path segment "7" finds an entry whose id is 7 or "7".
Json *LineState::findStaff(const QString &id)
{
    for (Json &staff : m_business["staff"]) {
        if (textOf(staff, "id") == id)
            return &staff;
    }
    return nullptr;
}

// Eight symbols from the system generator. The code is not checked against the codes other lines
// already hold.
QString LineState::issueCode()
{
    QString code;
    for (int i = 0; i < 8; ++i)
        code.append(QLatin1Char(CodeAlphabet[QRandomGenerator::system()->bounded(int(sizeof CodeAlphabet - 1))]));
    return code;
}

HttpResponse LineState::lineRequest(const HttpRequest &request, Line &line, const Json &body)
{
    Json &rec = line.record;
    const QString path = request.path;
    // For example, "/line/staff/7/remove" gives ["line", "staff", "7", "remove"]. parts.value
    // returns empty text past the end, so short paths need no bounds checks.
    const QStringList parts = path.mid(1).split(u'/'); // "line", ...

    // Only /line/chat/<action> goes to the chat. Shorter or longer chat paths fall through to 404.
    if (parts.value(1) == u"chat" && parts.size() == 3)
        return chat().handle(parts.value(2), line.username(), body, request.header("host"));
    if (parts.value(1) == u"video")
        return videoRequest(path, line, body);
    if (path == u"/line/status") {
        Json reply = Json::object();
        reply["ai_mode"] = rec.value("ai_mode", Json(nullptr));
        // As seeded, of whatever kind, so that clients meet odd replies too.
        reply["ring_seconds"] = rec.contains("ring_seconds") ? rec["ring_seconds"] : Json(20);
        reply["e164"] = rec.value("e164", Json(nullptr));
        // "mobile" is reported only when the record has that key, even if its value is null.
        if (rec.contains("mobile"))
            reply["mobile"] = rec["mobile"];
        reply["brand"] = m_business.value("brand", Json(nullptr));
        // A logo address may name the host the request was sent to.
        if (reply["brand"].is_object() && reply["brand"].value("logo_url", Json()).is_string()) {
            QString logo = textOf(reply["brand"], "logo_url");
            reply["brand"]["logo_url"] =
                utf8(logo.replace(QStringLiteral("{host}"), QString::fromUtf8(request.header("host"))));
        }
        return json(200, reply);
    }
    if (path == u"/line/mode") {
        const QString mode = textOf(body, "ai_mode");
        if (mode != u"off" && mode != u"noanswer" && mode != u"full")
            return error(400, "bad_mode");
        // In "full" mode any ring time sent is ignored and the stored one is kept. Otherwise only
        // 5, 10, … up to 45 are accepted.
        if (mode != u"full" && body.contains("ring_seconds")) {
            const Json &ring = body["ring_seconds"];
            if (!ring.is_number_integer() || ring.get<int>() < 5 || ring.get<int>() > 45 || ring.get<int>() % 5 != 0)
                return json(400, Json{{"error", "The ring time must be 5 to 45 seconds, in steps of 5."}});
            rec["ring_seconds"] = ring;
        }
        rec["ai_mode"] = utf8(mode);
        // The reply reports 20 seconds when no ring time was ever stored.
        return json(200, Json{{"ai_mode", rec["ai_mode"]}, {"ring_seconds", rec.value("ring_seconds", 20)}});
    }
    if (parts.value(1) == u"transfer" || parts.value(1) == u"forward" || parts.value(1) == u"staff") {
        // "agent" defaults to true. Only the transfer, forward and staff paths are closed when it
        // is false.
        if (!rec.value("agent", true))
            return error(404, "no_agent");
    }
    if (path == u"/line/transfer")
        return json(200, transferReply());
    if (path == u"/line/forward") {
        const auto forward = body.find("forward_phone");
        // A missing, null or blank number clears forwarding. A number sent as JSON, such as 1234,
        // is read as "1234" and then checked like text.
        if (forward == body.end() || forward->is_null() || textOf(body, "forward_phone").trimmed().isEmpty()) {
            m_business["forward_phone"] = nullptr;
        } else {
            const QString number = textOf(body, "forward_phone").trimmed();
            if (!isIrishNumber(number) && !isExtension(number))
                return json(400, Json{{"error", "That is not an Irish number or a three-digit extension."}});
            m_business["forward_phone"] = utf8(number);
        }
        return json(200, Json{{"ok", true}});
    }
    if (parts.value(1) == u"staff") {
        if (parts.size() == 2) { // add a person
            const QString name = textOf(body, "name").trimmed();
            if (name.isEmpty())
                return error(400, "name_required");
            Json entry = Json::object();
            // Removal only marks a person inactive, so ids keep rising and are never handed out
            // again.
            entry["id"] = m_nextStaffId++;
            entry["name"] = utf8(name);
            entry["title"] = optionalText(body, "title");
            entry["transfer_extension"] = optionalText(body, "transfer_extension");
            entry["transfer_phone"] = optionalText(body, "transfer_phone");
            entry["is_active"] = true;
            m_business["staff"].push_back(entry);
            return json(200, Json{{"ok", true}, {"id", entry["id"]}});
        }
        Json *entry = findStaff(parts.value(2));
        if (!entry)
            return error(404, "not_found");
        // The entry stays in the list, so transferReply still shows it, marked inactive.
        if (parts.size() == 4 && parts.value(3) == u"remove") {
            (*entry)["is_active"] = false;
            return json(200, Json{{"ok", true}});
        }
        if (parts.size() != 3)
            return error(404, "not_found");
        // A body with "is_active" changes only that flag. Any name or number in the same body is
        // ignored.
        if (body.contains("is_active")) {
            (*entry)["is_active"] = body.value("is_active", true);
        } else {
            const QString name = textOf(body, "name").trimmed();
            if (name.isEmpty())
                return error(400, "name_required");
            (*entry)["name"] = utf8(name);
            (*entry)["title"] = optionalText(body, "title");
            (*entry)["transfer_extension"] = optionalText(body, "transfer_extension");
            (*entry)["transfer_phone"] = optionalText(body, "transfer_phone");
        }
        return json(200, Json{{"ok", true}});
    }
    if (path == u"/line/profile") {
        // "profile" defaults to true. Blank or whitespace-only input clears the mobile number
        // instead of being rejected.
        if (!rec.value("profile", true))
            return error(404, "not_found");
        const QString mobile = textOf(body, "mobile").trimmed();
        if (mobile.isEmpty())
            rec["mobile"] = nullptr;
        else if (!isMobile(mobile))
            return error(400, "bad_mobile");
        else
            rec["mobile"] = utf8(mobile);
        return json(200, Json{{"mobile", rec["mobile"]}});
    }
    if (path == u"/line/devices") {
        // A new code replaces the line's previous one; it works once, for an hour.
        const QString username = line.username();
        m_pairingCodes.removeIf([&](const PairingCode &c) { return c.line == username; });
        const QString code = issueCode();
        // The expiry is the service clock plus 3600 seconds.
        m_pairingCodes.append({code, username, m_now().addSecs(60 * 60)});
        return json(200, Json{{"code", utf8(code)}});
    }
    if (path == u"/line/messages") {
        const Json &messages = m_business["messages"];
        // Messages come in stored order. A zero or negative limit gives an empty list.
        int limit = body.value("limit", 100);
        Json list = Json::array();
        for (const Json &m : messages) {
            if (int(list.size()) >= limit)
                break;
            list.push_back(m);
        }
        return json(200, Json{{"messages", list}});
    }
    if (path == u"/line/messages/delete") {
        Json &messages = m_business["messages"];
        // Only a boolean true deletes everything, and the reply reports how many were there.
        if (body.value("all", false) == true) {
            const auto n = messages.size();
            messages = Json::array();
            return json(200, Json{{"ok", true}, {"deleted", n}});
        }
        const Json ids = body.value("ids", Json::array());
        if (!ids.is_array())
            return error(400, "bad_request");
        Json kept = Json::array();
        int deleted = 0;
        for (const Json &m : messages) {
            bool match = false;
            for (const Json &id : ids)
                match = match || textOf(m, "id") == (id.is_string() ? qstr(id.get<std::string>()) : qstr(id.dump()));
            if (match)
                ++deleted;
            else
                kept.push_back(m);
        }
        if (deleted == 0)
            return error(404, "not_found");
        messages = kept;
        return json(200, Json{{"ok", true}, {"deleted", deleted}});
    }
    if (parts.value(1) == u"messages" && parts.size() == 4 && parts.value(3) == u"seen") {
        for (Json &m : m_business["messages"]) {
            if (textOf(m, "id") == parts.value(2)) {
                // Only the first view is stamped. Later calls keep that time but still answer ok.
                if (!m.contains("seen_at") || m["seen_at"].is_null())
                    m["seen_at"] = utf8(m_now().toString(Qt::ISODateWithMs));
                return json(200, Json{{"ok", true}});
            }
        }
        return error(404, "not_found");
    }
    return error(404, "not_found");
}

Json LineState::setupReply(const HttpRequest &request, const Line &line) const
{
    const QString host = QString::fromUtf8(request.header("host"));
    QString hostname = host;
    // {hostname} drops a trailing port unless the host ends in ']'. "pbx.test:8443" becomes
    // "pbx.test", "[::1]:8443" becomes "[::1]", and "[::1]" stays as it is.
    if (const qsizetype colon = host.lastIndexOf(u':'); colon > 0 && !host.endsWith(u']'))
        hostname = host.left(colon);
    const auto fill = [&](QString text) {
        return text.replace(QStringLiteral("{host}"), host).replace(QStringLiteral("{hostname}"), hostname);
    };
    const QString server = fill(textOf(m_sip, "server").isEmpty() ? QStringLiteral("wss://{host}/sipws")
                                                                   : textOf(m_sip, "server"));
    const QString domain = fill(textOf(m_sip, "domain").isEmpty() ? QStringLiteral("{hostname}")
                                                                   : textOf(m_sip, "domain"));
    Json reply = Json::object();
    reply["server"] = utf8(server);
    reply["sip_uri"] = utf8(QStringLiteral("sip:") + line.username() + u'@' + domain);
    reply["username"] = utf8(line.username());
    reply["password"] = line.record["password"];
    return reply;
}

HttpResponse LineState::setupLink(const HttpRequest &request)
{
    // The token is what follows "/p/". An empty token matches nothing.
    const QString token = request.path.mid(3);
    for (SetupLink &link : m_setupLinks) {
        if (link.token != token || token.isEmpty())
            continue;
        if (link.used || (link.expiresAt && *link.expiresAt <= m_now()))
            return error(410, "gone");
        const Line *line = findLine(link.line);
        if (!line)
            return error(404, "not_found");
        // The link is spent only here. A link whose line is missing returns 404 and stays usable.
        link.used = true;
        return json(200, setupReply(request, *line));
    }
    return error(404, "not_found");
}

HttpResponse LineState::pair(const HttpRequest &request)
{
    // Failures are counted per peer address. At the limit, a correct code is refused as well until
    // the oldest failure leaves the window.
    const QString client = request.peer.toString();
    QList<QDateTime> &failures = m_pairFailures[client];
    const QDateTime now = m_now();
    // With the defaults, a sixth attempt within 600 s of five failures gets 429. A failure older
    // than 600 s no longer counts.
    failures.removeIf([&](const QDateTime &at) { return at.msecsTo(now) >= m_pairWindowMs; });
    if (failures.size() >= m_pairFailureLimit)
        return error(429, "too_many_attempts");

    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    const QString code = body.is_object() ? textOf(body, "code") : QString();
    for (qsizetype i = 0; i < m_pairingCodes.size(); ++i) {
        const PairingCode pairing = m_pairingCodes.at(i);
        if (code.isEmpty() || pairing.code != code)
            continue;
        // An expired code, or a code whose line is missing, ends the search and counts as a
        // failure.
        if (pairing.expiresAt && *pairing.expiresAt <= now)
            break;
        Line *line = findLine(pairing.line);
        if (!line)
            break;
        // A suspended line keeps its code, and this answer adds no failure.
        if (line->record.value("suspended", false))
            return error(403, "line_suspended");
        // Success does not clear the failures already counted for the peer.
        m_pairingCodes.removeAt(i); // works once
        return json(200, setupReply(request, *line));
    }
    failures.append(now);
    return error(404, "not_found");
}

} // namespace refservice
