#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

class CallSession;
class ChatState;
class Navigation;
class PhoneBook;

// Which panes the wide layout's main area shows: a list column on the left
// (or none) and the pane on the right, from the selected tab, the call in
// progress, the contact editor and the open conversation.
class DesktopPanes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(List list READ list NOTIFY changed)
    Q_PROPERTY(Pane pane READ pane NOTIFY changed)
public:
    enum class List { None, Recents, Contacts, Chats };
    Q_ENUM(List)
    enum class Pane { Call, Keypad, ContactEditor, PickContact, RecentsCard, Conversation, PickChat, Messages, Settings };
    Q_ENUM(Pane)

    // What the choice is made from.
    struct Facts {
        int tab = 0;
        bool callUp = false;
        bool editorOpen = false;
        bool conversationOpen = false;
    };
    static List listFor(const Facts &facts);
    static Pane paneFor(const Facts &facts);

    DesktopPanes(const Navigation &navigation, const CallSession &call, const PhoneBook &phoneBook, ChatState &chat,
                 QObject *parent = nullptr);

    List list() const { return listFor(facts()); }
    Pane pane() const { return paneFor(facts()); }

Q_SIGNALS:
    void changed();

private:
    Facts facts() const;

    const Navigation &m_navigation;
    const CallSession &m_call;
    const PhoneBook &m_phoneBook;
    ChatState &m_chat;
};

} // namespace tellwick
