/*
 * Decodes service replies and turns them into results. replyText picks a text encoding from the
 * Content-Type. lineResultOf maps a line request's reply to a LineResult. setupReplyObject and
 * setupAccountOf read the account out of a setup reply. Messages and account fields taken from
 * replies pass through outsideText, while the password is taken as the member's text.
 */
#include "service/replyreading.h"

#include "core/outsidetext.h"

#include <QList>
#include <QStringDecoder>

namespace tellwick {

namespace {

// The media type and the charset parameter of a Content-Type value.
std::pair<QByteArray, QByteArray> splitContentType(const QByteArray &contentType)
{
    // For example, "Application/JSON; charset=\"utf-8\"" gives the type "application/json" and the
    // charset "utf-8"; when several charset parameters appear, the last one wins.
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray type = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
    }
    return {type, charset};
}

// A member of a setup reply as text.
QString memberText(const json::Json &reply, const char *key)
{
    return reply.is_object() ? json::text(reply, key) : QString();
}

// Shown and stored, never logged whole: control characters go, the length
// stays.
QString fieldText(const QString &text)
{
    return outsideText(text.trimmed(), text.size());
}

} // namespace

std::optional<QString> replyText(const QByteArray &contentType, const QByteArray &body)
{
    const auto [type, charset] = splitContentType(contentType);
    std::optional<QStringConverter::Encoding> encoding;
    // A named but unknown charset leaves encoding empty and falls to the default below.
    if (!charset.isEmpty())
        encoding = QStringConverter::encodingForName(charset.constData());
    if (!encoding)
        encoding = type == "application/json" && charset.isEmpty() ? QStringConverter::Utf8 : QStringConverter::Latin1;
    // The whole body is decoded at once; an invalid sequence sets hasError, and the reply then
    // counts as not text.
    QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

LineResult lineResultOf(const HttpReply &reply, bool quiet, const std::function<void(const QString &)> &log)
{
    // Each local failure becomes {"_error":0}, the not-reached result, with the reason logged
    // unless quiet is set.
    const auto unreachable = [&](const QString &why) -> LineResult {
        if (!quiet)
            log(QStringLiteral("Line settings unreachable: ") + why);
        return json::Json{{"_error", 0}};
    };

    if (reply.failure) {
        LineResult result = unreachable(*reply.failure);
        // An oversized reply also carries "_message" ReplyTooLarge, which sets it apart from other
        // transport failures.
        if (reply.tooLarge)
            (*result)["_message"] = std::string(ReplyTooLarge);
        return result;
    }

    // A successful reply must decode and parse as a JSON object; anything else counts as not
    // reached, even though the service answered.
    if (reply.isSuccess()) {
        const std::optional<QString> text = replyText(reply.contentType, reply.body);
        if (!text)
            return unreachable(QStringLiteral("The reply is not valid text in its character set"));
        std::optional<json::Json> object = json::parse(*text);
        if (!object)
            return unreachable(QStringLiteral("The reply is not JSON"));
        if (!object->is_object())
            return unreachable(QStringLiteral("The reply is not a JSON object"));
        return std::move(*object);
    }

    if (!quiet)
        log(QStringLiteral("Line settings: HTTP ") + QString::number(reply.status));
    // A refusal keeps its HTTP status, so 403 gives {"_error":403}. The service's "error" string
    // is added as "_message" when the body is a JSON object carrying one, and an unreadable body
    // still yields the status.
    json::Json refusal{{"_error", reply.status}};
    if (const std::optional<QString> text = replyText(reply.contentType, reply.body)) {
        if (const std::optional<json::Json> object = json::parse(*text); object && object->is_object()) {
            const auto error = object->find("error");
            if (error != object->end() && error->is_string())
                refusal["_message"] = json::utf8(outsideText(json::qstr(error->get<std::string>())));
        }
    }
    return refusal;
}

std::optional<json::Json> setupReplyObject(const QByteArray &contentType, const QByteArray &body)
{
    const std::optional<QString> text = replyText(contentType, body);
    std::optional<json::Json> reply = text ? json::parse(*text) : std::nullopt;
    // Undecodable text, bad JSON and non-objects all become none, so the caller logs one message
    // for all of them.
    if (!reply || !reply->is_object())
        return std::nullopt;
    return reply;
}

SetupAccount setupAccountOf(const json::Json &reply)
{
    // A missing member gives empty text, which complete() then sees. The password is not passed
    // through fieldText.
    return SetupAccount{fieldText(memberText(reply, "server")), fieldText(memberText(reply, "sip_uri")),
                        fieldText(memberText(reply, "username")), memberText(reply, "password")};
}

} // namespace tellwick
