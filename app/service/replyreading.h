#pragma once

#include "core/jsonutil.h"
#include "service/lineresult.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tellwick {

// What came back from one request: a status and a body, or the reason no
// usable reply arrived (no connection, TLS, the deadline, a body over the
// limit).
struct HttpReply {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    std::optional<QString> failure;
    // The failure is a reply larger than the limit: asking the same again
    // gets the same.
    bool tooLarge = false;

    bool isSuccess() const { return !failure && status >= 200 && status <= 299; }
};

// The body as text in the character set its Content-Type names. Without a
// charset, "application/json" is read as UTF-8 and every other type as
// Latin-1; so is a charset this system does not know. None when the bytes are
// not valid in that character set.
std::optional<QString> replyText(const QByteArray &contentType, const QByteArray &body);

// The line service result of a reply to a line API request: the reply's JSON
// object on success; {"_error": 0} when the service was not reached or its
// reply is not a JSON object; {"_error": status} for a refusal, with
// "_message" (neutralised) when the service said why in an "error" member.
// Unless `quiet`, what happened is written with `log`.
LineResult lineResultOf(const HttpReply &reply, bool quiet, const std::function<void(const QString &)> &log);

// The account a setup reply (from a setup link or "/pair") carries. The
// password is taken as received; the other members are trimmed and cleared
// of control characters, as they are shown and stored.
struct SetupAccount {
    QString server;
    QString sipUri;
    QString user;
    QString password;

    bool complete() const { return !server.isEmpty() && !sipUri.isEmpty() && !user.isEmpty() && !password.isEmpty(); }
};
// A setup reply's body as a JSON object; none when it is not one.
std::optional<json::Json> setupReplyObject(const QByteArray &contentType, const QByteArray &body);
// The members of a setup reply: missing or null is empty, a string as it is,
// any other value its JSON text.
SetupAccount setupAccountOf(const json::Json &reply);

} // namespace tellwick
