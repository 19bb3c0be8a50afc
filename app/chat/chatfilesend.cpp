// File messages: the upload to the address the service hands out, then the
// message that carries the stored file.

#include "chat/chatcontroller.h"
#include "chat/chatfiletypes.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace tellwick {

using chat::textOf;

namespace {
// Far longer than the 15 s default for service calls, since the upload carries the whole file.
constexpr auto UploadTimeout = 300s;
} // namespace

std::optional<QByteArray> ChatController::pendingBytes(const Json &message) const
{
    // Bytes are kept under the record's client_id until the file message is sent.
    const auto it = m_bytes.constFind(textOf(message, "client_id"));
    if (it == m_bytes.constEnd())
        return std::nullopt;
    return *it;
}

void ChatController::failFile(const QString &clientId, Json &record, const QString &why)
{
    // The failure and its reason are written into the caller's record and into the listed pending
    // record when it is still there. The bytes stay in m_bytes, so a retry finds them.
    record["_state"] = std::string("failed");
    record["_why"] = json::utf8(why);
    if (Json *there = pending(clientId))
        *there = record;
    notifyListeners();
}

QCoro::Task<> ChatController::sendFile(FileOptions options)
{
    const std::optional<Json> &retry = options.retry;
    // A retry goes to the record's own conversation; anything else goes to the open one. With
    // neither, nothing happens.
    const QString conversation = retry ? textOf(*retry, "conversation_id") : openId();
    if (conversation.isEmpty())
        co_return;
    std::optional<QByteArray> bytes = options.bytes;
    // Bytes from the options, else those kept for the retried record. With neither, the call does
    // nothing.
    if (!bytes && retry)
        bytes = pendingBytes(*retry);
    if (!bytes)
        co_return;
    const Json retried = retry ? json::member(*retry, "attachment") : Json();
    QString name = options.name;
    // Name and mime fall back to the options, then the retried attachment, then "file" and
    // "application/octet-stream".
    if (name.isEmpty())
        name = textOf(retried, "name");
    if (name.isEmpty())
        name = QStringLiteral("file");
    QString mime = options.mime;
    if (mime.isEmpty())
        mime = textOf(retried, "mime");
    if (mime.isEmpty())
        mime = QStringLiteral("application/octet-stream");

    Json record;
    if (retry) {
        // Reusing the record keeps its client_id, so it keeps matching its kept bytes and its
        // listed copy.
        record = *retry;
    } else {
        record = newRecord(conversation, options.body.trimmed());
        Json attachment = Json::object();
        attachment["name"] = json::utf8(name);
        attachment["mime"] = json::utf8(mime);
        attachment["size"] = bytes->size();
        record["attachment"] = std::move(attachment);
    }
    const QString clientId = textOf(record, "client_id");
    // Stored before any check, so even an oversize file's failed record keeps its bytes.
    m_bytes.insert(clientId, *bytes);
    showSending(conversation, record);

    // Checked after the record is shown, so the user sees a failed message rather than nothing.
    if (bytes->size() > chat::FileLimit) {
        failFile(clientId, record, QStringLiteral("Files can be up to 25 MB."));
        co_return;
    }

    QPointer<ChatController> self(this);
    Json ask = Json::object();
    ask["conversation_id"] = json::utf8(conversation);
    ask["file_name"] = json::utf8(name);
    ask["mime"] = json::utf8(mime);
    ask["size"] = bytes->size();
    const LineResult place = co_await call(QStringLiteral("upload-url"), std::move(ask));
    if (!self)
        co_return;
    if (isLineFailure(place)) {
        // With no reply at all, the reason is "Sign in to send."
        failFile(clientId, record, place ? chat::words(*place) : QStringLiteral("Sign in to send."));
        co_return;
    }
    // The service must return both a signed_upload_url string and a path string.
    if (!json::member(*place, "signed_upload_url").is_string() || !json::member(*place, "path").is_string()) {
        failFile(clientId, record, QStringLiteral("The server did not give a place to put it."));
        co_return;
    }
    const QString path = textOf(*place, "path");
    const QUrl address(textOf(*place, "signed_upload_url"), QUrl::StrictMode);

    const HttpReply put = co_await m_upload(address, *bytes, mime, UploadTimeout);
    if (!self)
        co_return;
    if (put.failure) {
        failFile(clientId, record, QStringLiteral("Upload failed. Tap to try again."));
        co_return;
    }
    // A 400 gets its own "link expired" text. Any other status outside 200–299 shows its number,
    // e.g. 403 gives "Upload failed (403).".
    if (put.status == 400) {
        failFile(clientId, record, QStringLiteral("The upload link expired. Tap to try again."));
        co_return;
    }
    if (put.status < 200 || put.status > 299) {
        failFile(clientId, record, QStringLiteral("Upload failed (%1).").arg(put.status));
        co_return;
    }

    Json extra = Json::object();
    extra["conversation_id"] = json::utf8(conversation);
    extra["client_id"] = json::utf8(clientId);
    // A body is sent only when it is not empty.
    if (!chat::bodyOf(record).isEmpty())
        extra["body"] = record["body"];
    extra["attachment_path"] = json::utf8(path);
    const LineResult sent = co_await call(QStringLiteral("send"), std::move(extra));
    if (!self)
        co_return;
    if (isLineFailure(sent) || !chat::isMap(*sent, "message")) {
        failFile(clientId, record, sent ? chat::words(*sent) : QStringLiteral("Sign in to send."));
        co_return;
    }
    // On success the kept bytes are released, the message is merged only if its conversation is
    // still open, and the list is reloaded without waiting.
    m_bytes.remove(clientId);
    if (isOpen(conversation))
        chat::merge(m_data.messages, (*sent)["message"], now());
    notifyListeners();
    reloadConversations();
}

QCoro::Task<std::optional<QString>> ChatController::fileUrl(QString messageId)
{
    QPointer<ChatController> self(this);
    Json extra = Json::object();
    extra["message_id"] = json::utf8(messageId);
    const LineResult result = co_await call(QStringLiteral("file-url"), std::move(extra));
    if (!self || isLineFailure(result))
        co_return std::nullopt;
    const QString url = textOf(*result, "url");
    // A reply without a url is treated like a failure.
    if (url.isEmpty())
        co_return std::nullopt;
    co_return url;
}

} // namespace tellwick
