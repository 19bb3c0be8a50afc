/*
 * Backs the open conversation's screen. The controller is fetched through m_chat on each call,
 * which builds it on first use. refresh copies the controller's open conversation into header
 * strings and the model's rows; the invokable methods turn screen actions into controller calls.
 * The coroutines for picking, reading and opening files check a QPointer after each await, because
 * the object may be gone by then. m_picking and m_reading keep one chooser open at a time and stop
 * the same file from being read twice.
 */
#include "chat/chatthreadstate.h"

#include "chat/chatcontroller.h"
#include "chat/chatfileread.h"
#include "chat/chatfiletypes.h"
#include "desktop/filechooser.h"
#include "ui/presence.h"
#include "ui/textfield.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace tellwick {

using chat::textOf;

// The composer is held by reference, so it must outlive this object.
ChatThreadState::ChatThreadState(Controller chat, TextField &composer, QObject *parent)
    : QObject(parent), m_chat(std::move(chat)), m_composer(composer), m_model(this)
{
}

void ChatThreadState::refresh()
{
    ChatController &chat = m_chat();
    const QString id = chat.openId();
    // With no open conversation the title and rows are empty.
    m_title = id.isEmpty() ? QString() : chat.titleFor(id);
    m_group = chat.kindOf(id) == u"group";
    // Presence and extension are looked up only for a direct chat that has another party.
    const std::optional<qint64> other = m_group ? std::nullopt : chat.otherOf(id);
    const std::optional<QString> presence = other ? chat.presenceOf(*other) : std::nullopt;
    m_presence = presence.value_or(QString());
    const QString extension = other ? chat.extensionOf(other).value_or(QString()) : QString();
    if (m_group) {
        // A group of 3 members shows "3 people".
        m_subtitle = QString::number(chat.memberCount(id)) + QStringLiteral(" people");
    } else {
        QStringList parts;
        // Presence words and extension are joined, skipping whichever is empty: "Away · 201", or
        // just "201".
        for (const QString &part : {Presence::words(m_presence), extension}) {
            if (!part.isEmpty())
                parts << part;
        }
        m_subtitle = parts.join(QStringLiteral(" · "));
    }
    // Only a direct chat with an extension gets a call button.
    m_callNumber = m_group ? QString() : extension;
    m_problem = chat.problem().value_or(QString());
    // The banner stays empty until setRoomLine has supplied a function.
    m_roomLine = id.isEmpty() || !m_roomLineOf ? QString() : m_roomLineOf(id);
    m_model.setRows(id.isEmpty() ? QList<chat::ThreadRow>()
                                 : chat::threadRows(chat.lookups(), chat.messages(), chat.hasMore(), m_group,
                                                    chat.now()));
    Q_EMIT changed();
}

void ChatThreadState::openVideoRoom()
{
    const QString id = m_chat().openId();
    if (!id.isEmpty())
        Q_EMIT videoRoomWanted(id, m_title);
}

void ChatThreadState::back()
{
    m_chat().close();
}

bool ChatThreadState::sendComposer()
{
    const QString text = m_composer.text().trimmed();
    if (text.isEmpty())
        return false;
    // The composer is cleared before the send. Blank text returns false and leaves the composer as
    // it was.
    m_composer.clear();
    m_chat().send(text);
    return true;
}

const json::Json *ChatThreadState::message(const QString &key) const
{
    if (key.isEmpty())
        return nullptr;
    for (const json::Json &m : m_chat().messages()) {
        // The id is matched first. The client id is tried only for records that have no "id" key
        // yet, which are still pending. The pointer goes into the controller's list, so callers
        // use it before anything changes that list.
        if (textOf(m, "id") == key || (!m.contains("id") && textOf(m, "client_id") == key))
            return &m;
    }
    return nullptr;
}

void ChatThreadState::tap(const QString &key)
{
    const json::Json *m = message(key);
    if (!m || textOf(*m, "_state") != u"failed")
        return;
    ChatController &chat = m_chat();
    // The record is copied before the controller is called, since resending can change the list
    // that `m` points into.
    const json::Json retry = *m;
    // A failed file, whose bytes are still held, is resent as a file; anything else is resent as a
    // text send carrying the failed record.
    if (chat.pendingBytes(retry)) {
        ChatController::FileOptions options;
        options.retry = retry;
        chat.sendFile(std::move(options));
    } else {
        chat.send(QString(), {retry, std::nullopt});
    }
}

QVariantList ChatThreadState::actionsFor(const QString &key) const
{
    QVariantList list;
    // An unknown key gives an empty list.
    if (const chat::ThreadRow *row = m_model.row(key)) {
        for (const chat::MessageAction &a : chat::messageActions(*row))
            list << QVariantMap{{QStringLiteral("key"), a.value},
                                {QStringLiteral("label"), a.label},
                                {QStringLiteral("icon"), a.red ? QStringLiteral("delete") : QStringLiteral("content_copy")},
                                {QStringLiteral("red"), a.red}};
    }
    return list;
}

QVariantMap ChatThreadState::questionFor(const QString &key, const QString &value) const
{
    const chat::ThreadRow *row = m_model.row(key);
    // A row without a service id gets no question.
    if (!row || row->id.isEmpty())
        return {};
    if (value == u"me")
        return {{QStringLiteral("title"), QStringLiteral("Delete for you?")},
                {QStringLiteral("text"),
                 QStringLiteral("This removes the message from this line only. Everyone else still sees it.")},
                {QStringLiteral("action"), QStringLiteral("Delete")}};
    if (value == u"everyone")
        return {{QStringLiteral("title"), QStringLiteral("Delete for everyone?")},
                {QStringLiteral("text"), QStringLiteral("Everyone in this chat will see \"Message deleted\" instead.")},
                {QStringLiteral("action"), QStringLiteral("Delete")}};
    return {};
}

void ChatThreadState::act(const QString &key, const QString &value)
{
    const json::Json *m = message(key);
    if (!m)
        return;
    if (value == u"copy") {
        const QString body = chat::bodyOf(*m);
        // Only a non-empty body is copied, and only when a clipboard exists.
        if (!body.isEmpty() && QGuiApplication::clipboard())
            QGuiApplication::clipboard()->setText(body);
        return;
    }
    // Values other than "copy", "me" and "everyone" do nothing.
    if (value == u"me" || value == u"everyone")
        m_chat().deleteMessage(*m, value == u"everyone");
}

QVariantMap ChatThreadState::clearQuestion()
{
    return {{QStringLiteral("title"), QStringLiteral("Clear this chat?")},
            {QStringLiteral("text"),
             QStringLiteral("All messages in this chat are removed from this line. Everyone else keeps their copy.")},
            {QStringLiteral("action"), QStringLiteral("Clear")},
            {QStringLiteral("cancel"), QStringLiteral("Cancel")}};
}

QVariantMap ChatThreadState::leaveQuestion()
{
    return {{QStringLiteral("title"), QStringLiteral("Leave this group?")},
            {QStringLiteral("text"),
             QStringLiteral("You will stop getting its messages. Someone in the group can add you back.")},
            {QStringLiteral("action"), QStringLiteral("Leave")},
            {QStringLiteral("cancel"), QStringLiteral("Stay")}};
}

void ChatThreadState::clearChat()
{
    ChatController &chat = m_chat();
    if (!chat.openId().isEmpty())
        chat.clearChat(chat.openId());
}

void ChatThreadState::leaveGroup()
{
    ChatController &chat = m_chat();
    // Leaving is only done for a group.
    if (!chat.openId().isEmpty() && m_group)
        chat.leave(chat.openId());
}

void ChatThreadState::call()
{
    // The keypad takes over from the chat tab as it dials.
    if (!m_callNumber.isEmpty())
        Q_EMIT callWanted(m_title, m_callNumber);
}

void ChatThreadState::loadOlder()
{
    m_chat().loadOlder();
}

void ChatThreadState::pickAndSendFile()
{
    // The portal is looked for once. If none is found, every later pick emits fileDialogWanted
    // instead.
    if (!m_chooserLooked) {
        m_chooserLooked = true;
        // Ownership passes to this object as a child, which frees the chooser with it.
        m_chooser = FileChooser::portal(this).release(); // owned as a child
    }
    if (m_chooser)
        pickThroughChooser();
    else
        Q_EMIT fileDialogWanted();
}

QCoro::Task<> ChatThreadState::pickThroughChooser()
{
    // One pick at a time: two open choosers could send one file twice.
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer<ChatThreadState> self(this);
    const FileChooser::Choice choice = co_await m_chooser->chooseOne(QStringLiteral("Attach a file"));
    // The object may be destroyed while the chooser is open; in that case nothing here is touched.
    if (!self)
        co_return;
    m_picking = false;
    // A cancelled pick, which is neither outcome, does nothing.
    if (choice.outcome == FileChooser::Failed)
        pickerFailed();
    else if (choice.outcome == FileChooser::Picked)
        sendFileAt(choice.file);
}

void ChatThreadState::pickerFailed()
{
    m_chat().reportProblem(QStringLiteral("Could not open the file picker."));
}

void ChatThreadState::sendFileAt(const QUrl &file)
{
    sendPicked(file.toLocalFile());
}

QCoro::Task<> ChatThreadState::sendPicked(QString path)
{
    // The conversation is captured before the read, so a change of conversation can be noticed
    // once the read ends.
    const QString conversation = m_chat().openId();
    // A file still being read for sending is not read (and sent) again.
    if (conversation.isEmpty() || m_reading.contains(path))
        co_return;
    // Paths are keyed as given: a second pick of the same path while it is being read is dropped.
    m_reading.insert(path);
    QPointer<ChatThreadState> self(this);
    chat::PickedFile picked = co_await chat::readForSending(path);
    if (!self)
        co_return;
    // The path is released before the refusal check, so a refused file can be picked again.
    m_reading.remove(path);
    ChatController &chat = m_chat();
    if (picked.refusal) {
        chat.reportProblem(*picked.refusal);
        co_return;
    }
    // It goes where it was picked for, or nowhere.
    if (chat.openId() != conversation)
        co_return;
    ChatController::FileOptions options;
    // The composer's text goes along as the file's caption and is cleared.
    options.body = m_composer.text().trimmed();
    m_composer.clear();
    options.name = picked.name;
    options.mime = chat::chatMimeFor(picked.name);
    options.bytes = std::move(picked.bytes);
    chat.sendFile(std::move(options));
}

void ChatThreadState::openAttachment(const QString &key)
{
    const chat::ThreadRow *row = m_model.row(key);
    // Only rows marked as openable fetch a file address.
    if (row && row->fileOpens)
        open(row->id, row->fileName);
}

QCoro::Task<> ChatThreadState::open(QString messageId, QString name)
{
    QPointer<ChatThreadState> self(this);
    // The address is awaited, so the object is checked again before use.
    const std::optional<QString> address = co_await m_chat().fileUrl(messageId);
    if (!self)
        co_return;
    if (!address) {
        m_chat().reportProblem(QStringLiteral("Could not fetch ") + name + QStringLiteral(". Try again in a moment."));
        co_return;
    }
    // Only a web address goes to the system's opener: a file or program
    // address from the server must not start anything on this machine.
    const QUrl url(*address, QUrl::StrictMode);
    // StrictMode parsing rejects malformed text. Any scheme but https is refused, and so is an
    // address openUrl could not hand on; both are reported below.
    const bool opened = url.isValid() && url.scheme() == u"https" && QDesktopServices::openUrl(url);
    if (!opened && self)
        m_chat().reportProblem(QStringLiteral("Nothing on this device could open ") + name + QLatin1Char('.'));
}

} // namespace tellwick
