/*
 * Tracks the current tab and in-call keypad. selectTab first runs per-tab side effects on the
 * root's chat, contacts, history and messages parts, then sets the tab and, for Chat, polls rooms.
 * Badge counts come from a replaceable source or from the root. Because badgeFor takes an
 * argument, QML cannot bind to it directly, so badgeRevision is bumped whenever counts may change,
 * forcing the bindings to re-read.
 */
#include "ui/navigation.h"

#include "chat/chatstate.h"
#include "rooms/roomstatus.h"
#include "service/agentmessages.h"
#include "shell/callhistory.h"
#include "shell/phonebook.h"
#include "shell/dialerpagestate.h"

namespace tellwick {

Navigation::Navigation(DialerPageState *root, QObject *parent) : QObject(parent), m_root(root)
{
}

void Navigation::setTab(int tab)
{
    // Values outside Keypad..Settings are ignored, as in selectTab.
    if (tab == m_tab || tab < Keypad || tab > Settings)
        return;
    m_tab = tab;
    Q_EMIT changed();
}

void Navigation::setInCallKeypad(bool shown)
{
    if (shown == m_inCallKeypad)
        return;
    m_inCallKeypad = shown;
    Q_EMIT changed();
}

void Navigation::selectTab(int tab)
{
    if (tab < Keypad || tab > Settings)
        return;
    if (m_root) {
        ChatController &chat = m_root->chat()->chat();
        if (m_tab == Contacts && tab != Contacts)
            m_root->phoneBook()->closeContactEditor();
        if (tab == Recents)
            m_root->history()->clearMissedCount();
        if (tab == Contacts)
            chat.refreshLines();
        // Runs on every selection, so any tab other than Chat marks the chat hidden.
        chat.setChatVisible(tab == Chat);
        if (tab == Chat) {
            // The first visit loads the chat before marking the open conversation read.
            if (!chat.ready())
                chat.refresh();
            chat.markOpenRead();
        }
        if (tab == Messages)
            m_root->messages()->refreshMessages(false);
    }
    // The tab changes only after the side effects; the room poll for Chat follows the change.
    setTab(tab);
    if (m_root && tab == Chat)
        m_root->rooms()->pollRooms();
}

int Navigation::rootBadge(int tab) const
{
    if (!m_root)
        return 0;
    switch (tab) {
    case Recents:
        return m_root->history()->missedCount();
    case Chat:
        return m_root->chat()->chat().unreadCount();
    case Messages:
        return m_root->messages()->unreadMessages();
    default:
        return 0;
    }
}

int Navigation::badgeFor(int tab) const
{
    // A set source replaces the root counts for every tab, not only the chat.
    return m_badges ? m_badges(tab) : rootBadge(tab);
}

QString Navigation::badgeText(int count)
{
    // 99 shows "99" and 100 shows "99+"; counts are not checked for being negative.
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

void Navigation::followCounts()
{
    if (!m_root)
        return;
    connect(m_root->history(), &CallHistory::changed, this, &Navigation::countsChanged);
    connect(m_root->messages(), &AgentMessages::changed, this, &Navigation::countsChanged);
    connect(m_root->chat(), &ChatState::changed, this, &Navigation::countsChanged);
}

void Navigation::countsChanged()
{
    ++m_badgeRevision;
    Q_EMIT badgesChanged();
}

void Navigation::setBadgeSource(BadgeSource source)
{
    m_badges = std::move(source);
    // Bumps the revision at once so the badges re-read from the new source.
    countsChanged();
}

} // namespace tellwick
