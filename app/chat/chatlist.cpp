/*
 * Holds the chat list screen's state for QML. rebuild() asks chatListView for rows, a note and
 * flags from the controller's current data, stores them and emits changed. It reruns on every
 * ChatState change and every search text change, while open and refresh pass straight to the
 * controller.
 */
#include "chat/chatlist.h"

#include "chat/chatstate.h"

namespace tellwick {

ChatList::ChatList(ChatState &state, QObject *parent) : QObject(parent), m_state(state)
{
    connect(&state, &ChatState::changed, this, &ChatList::rebuild);
    connect(state.chatSearch(), &TextField::textChanged, this, &ChatList::rebuild);
}

void ChatList::setRoomCheck(RoomCheck check)
{
    m_roomOpen = std::move(check);
    rebuild();
}

void ChatList::rebuild()
{
    // Until the controller exists, the default view stands: Loading, no rows, and off false.
    const ChatController *chat = m_state.chatIfCreated();
    chat::ChatListView view;
    if (chat) {
        chat::ChatListInputs in;
        in.search = m_state.chatSearch()->text();
        in.openId = chat->openId();
        in.ready = chat->ready();
        in.problem = chat->problem();
        in.now = chat->now();
        in.roomOpen = m_roomOpen;
        view = chat::chatListView(chat->data(), in);
    }
    m_model.setRows(view.rows);
    // Converted by number, which holds only while Body and ChatBody list Loading, Note and Rows in
    // the same order.
    m_body = Body(int(view.body));
    m_note = view.note;
    m_searchShown = view.searchShown;
    m_penEnabled = view.penEnabled;
    m_problem = view.problem;
    m_off = chat && chat->off();
    Q_EMIT changed();
}

void ChatList::open(const QString &conversationId)
{
    m_state.chat().open(conversationId);
}

void ChatList::refresh()
{
    m_state.chat().refresh();
}

} // namespace tellwick
