/*
 * Holds the picks for a new conversation and the list of lines to pick from, then opens or creates
 * the conversation. NewChatPick keeps the ticked account ids and the group name; NewChat wraps it
 * for the screen, mirrors the group-name field into it and re-announces ChatState's changes.
 * start() and messageLine() await the controller, then check it through QPointer, and isDisposed,
 * before opening the result.
 */
#include "chat/newchat.h"

#include "chat/chatstate.h"
#include "ui/presence.h"

#include <QPointer>
#include <QVariantMap>

namespace tellwick {

namespace chat {

void NewChatPick::setTicked(qint64 accountId, bool on)
{
    // Removing first keeps each id at most once; a tick goes to the end of the list.
    ticked.removeAll(accountId);
    if (on)
        ticked.append(accountId);
}

QString NewChatPick::buttonText() const
{
    return isGroup() ? QStringLiteral("Start group") : QStringLiteral("Start chat");
}

bool NewChatPick::canStart() const
{
    if (ticked.isEmpty())
        return false;
    // With more than the allowed single pick, a blank or all-space name blocks starting.
    return !isGroup() || !groupName.trimmed().isEmpty();
}

} // namespace chat

NewChat::NewChat(ChatState &state, QObject *parent) : QObject(parent), m_state(state)
{
    connect(&state, &ChatState::changed, this, &NewChat::changed);
    connect(&m_groupName, &TextField::textChanged, this, [this] {
        // Text longer than GroupNameMax is cut back and not stored on this pass; the pick only
        // takes text within the limit.
        if (m_groupName.text().size() > chat::NewChatPick::GroupNameMax) {
            m_groupName.setText(m_groupName.text().left(chat::NewChatPick::GroupNameMax));
            return;
        }
        m_pick.groupName = m_groupName.text();
        Q_EMIT changed();
    });
}

QVariantList NewChat::lines() const
{
    QVariantList out;
    // Without a controller the list is empty and lineCount is 0; neither one creates a controller.
    const ChatController *c = m_state.chatIfCreated();
    if (!c)
        return out;
    for (const chat::Json &line : c->lines()) {
        const qint64 id = chat::asInt(json::member(line, "account_id"));
        const chat::Json name = json::member(line, "name");
        const QString presence = chat::textOf(line, "presence");
        out.append(QVariantMap{
            {QStringLiteral("accountId"), id},
            {QStringLiteral("name"), name.is_string() ? chat::shownText(line, "name") : QStringLiteral("Line")},
            {QStringLiteral("presence"), presence},
            {QStringLiteral("words"), Presence::words(presence)},
            {QStringLiteral("ticked"), m_pick.ticked.contains(id)},
        });
    }
    return out;
}

int NewChat::lineCount() const
{
    const ChatController *c = m_state.chatIfCreated();
    return c ? int(c->lines().size()) : 0;
}

void NewChat::begin()
{
    m_pick = {};
    m_groupName.clear();
    Q_EMIT changed();
}

void NewChat::setTicked(qint64 accountId, bool on)
{
    m_pick.setTicked(accountId, on);
    Q_EMIT changed();
}

QCoro::Task<> NewChat::start()
{
    if (!m_pick.canStart())
        co_return;
    // The pick is copied so that begin() during the await cannot change what is started.
    const chat::NewChatPick pick = m_pick;
    QPointer<ChatController> chat(&m_state.chat());
    std::optional<QString> id;
    // One ticked line opens a direct chat; two or more create a group with the trimmed name.
    if (pick.ticked.size() == 1)
        id = co_await chat->openDirect(chat::Json(pick.ticked.first()));
    else
        id = co_await chat->createGroup(pick.groupName.trimmed(), pick.ticked);
    if (id && chat && !chat->isDisposed())
        co_await chat->open(*id);
}

void NewChat::messageNumber(const QString &number)
{
    if (ChatController *c = m_state.chatIfCreated()) {
        // A number that matches no line does nothing.
        if (const auto line = c->lineFor(number))
            messageLine(*line);
    }
}

QCoro::Task<> NewChat::messageLine(qint64 accountId)
{
    QPointer<NewChat> self(this);
    QPointer<ChatController> chat(&m_state.chat());
    const std::optional<QString> id = co_await chat->openDirect(chat::Json(accountId));
    // Nothing follows if this object or the controller went away, or the controller was disposed,
    // during the await.
    if (!self || !chat || chat->isDisposed())
        co_return;
    Q_EMIT chatTabWanted();
    if (id)
        co_await chat->open(*id);
}

} // namespace tellwick
