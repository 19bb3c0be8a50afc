#include "shell/desktoppanes.h"

#include "call/callsession.h"
#include "chat/chatstate.h"
#include "contacts/phonebook.h"
#include "shell/navigation.h"

namespace tellwick {

DesktopPanes::DesktopPanes(const Navigation &navigation, const CallSession &call, const PhoneBook &phoneBook,
                           ChatState &chat, QObject *parent)
    : QObject(parent), m_navigation(navigation), m_call(call), m_phoneBook(phoneBook), m_chat(chat)
{
    connect(&navigation, &Navigation::changed, this, &DesktopPanes::changed);
    connect(&call, &CallSession::changed, this, &DesktopPanes::changed);
    connect(&phoneBook, &PhoneBook::changed, this, &DesktopPanes::changed);
    connect(&chat, &ChatState::changed, this, &DesktopPanes::changed);
}

DesktopPanes::Facts DesktopPanes::facts() const
{
    return Facts{m_navigation.tab(), m_call.callUp(), m_phoneBook.editorOpen(), m_chat.conversationOpen()};
}

DesktopPanes::List DesktopPanes::listFor(const Facts &f)
{
    // During a call the list beside it follows the tab; Recents stands in
    // for the tabs without a list.
    if (f.callUp) {
        if (f.tab == Navigation::Contacts)
            return List::Contacts;
        if (f.tab == Navigation::Chat)
            return List::Chats;
        return List::Recents;
    }
    switch (f.tab) {
    case Navigation::Keypad:
        return List::Recents;
    case Navigation::Contacts:
        return List::Contacts;
    case Navigation::Chat:
        return List::Chats;
    default:
        return List::None;
    }
}

DesktopPanes::Pane DesktopPanes::paneFor(const Facts &f)
{
    if (f.callUp)
        return Pane::Call;
    switch (f.tab) {
    case Navigation::Contacts:
        return f.editorOpen ? Pane::ContactEditor : Pane::PickContact;
    case Navigation::Recents:
        return Pane::RecentsCard;
    case Navigation::Chat:
        return f.conversationOpen ? Pane::Conversation : Pane::PickChat;
    case Navigation::Messages:
        return Pane::Messages;
    case Navigation::Settings:
        return Pane::Settings;
    default:
        return Pane::Keypad;
    }
}

} // namespace tellwick
