/*
 * Holds the selected tab and supplies the tab badges. History, agent messages and chat changes are
 * all forwarded as `badgesChanged`, with a revision counter bumped each time. `selectTab` performs
 * the side effects of switching tabs and then calls `setTab`, which alone stores the tab and emits
 * `changed`.
 */
#include "shell/navigation.h"

#include "chat/chatstate.h"
#include "contacts/phonebook.h"
#include "messages/agentmessages.h"
#include "recents/callhistory.h"
#include "rooms/roomstatus.h"

namespace tellwick {

Navigation::Navigation(const Parts &parts, QObject *parent) : QObject(parent), m_parts(parts)
{
    if (m_parts.history)
        connect(m_parts.history, &CallHistory::changed, this, &Navigation::countsChanged);
    if (m_parts.messages)
        connect(m_parts.messages, &AgentMessages::changed, this, &Navigation::countsChanged);
    if (m_parts.chat)
        connect(m_parts.chat, &ChatState::changed, this, &Navigation::countsChanged);
}

// Out-of-range or unchanged tabs are ignored, so `changed` fires only on a real switch.
void Navigation::setTab(int tab)
{
    if (tab == m_tab || tab < Keypad || tab > Settings)
        return;
    m_tab = tab;
    Q_EMIT changed();
}

// The side effects run even when the tab is already selected. Reselecting Chat, for example, marks
// it read and polls rooms again while `setTab` does nothing.
void Navigation::selectTab(int tab)
{
    if (tab < Keypad || tab > Settings)
        return;
    if (m_tab == Contacts && tab != Contacts && m_parts.phoneBook)
        m_parts.phoneBook->closeContactEditor();
    if (tab == Recents && m_parts.history)
        m_parts.history->clearMissedCount();
    if (m_parts.chat) {
        ChatController &chat = m_parts.chat->chat();
        if (tab == Contacts)
            chat.refreshLines();
        chat.setChatVisible(tab == Chat);
        if (tab == Chat) {
            if (!chat.ready())
                chat.refresh();
            chat.markOpenRead();
        }
    }
    if (tab == Messages && m_parts.messages)
        m_parts.messages->refreshMessages(false);
    // Rooms are polled only after the tab is stored.
    setTab(tab);
    if (tab == Chat && m_parts.rooms)
        m_parts.rooms->pollRooms();
}

int Navigation::partsBadge(int tab) const
{
    switch (tab) {
    case Recents:
        return m_parts.history ? m_parts.history->missedCount() : 0;
    case Chat:
        return m_parts.chat ? m_parts.chat->chat().unreadCount() : 0;
    case Messages:
        return m_parts.messages ? m_parts.messages->unreadMessages() : 0;
    default:
        return 0;
    }
}

int Navigation::badgeFor(int tab) const
{
    // An installed source replaces the counts from the parts for every tab.
    return m_badges ? m_badges(tab) : partsBadge(tab);
}

void Navigation::countsChanged()
{
    // The revision gives bindings a changing value to depend on, even when the counts stay the
    // same.
    ++m_badgeRevision;
    Q_EMIT badgesChanged();
}

void Navigation::setBadgeSource(BadgeSource source)
{
    m_badges = std::move(source);
    countsChanged();
}

} // namespace tellwick
