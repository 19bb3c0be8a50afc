#pragma once

#include "chat/chatcontroller.h"
#include "chat/chatlist.h"
#include "chat/chatthreadstate.h"
#include "chat/newchat.h"
#include "ui/textfield.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tellwick {

// The chat controller, the chat screens' text fields, the chat list and
// the starting of new conversations.
class ChatState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(tellwick::TextField *composer READ composer CONSTANT)
    Q_PROPERTY(tellwick::TextField *chatSearch READ chatSearch CONSTANT)
    Q_PROPERTY(tellwick::ChatThreadState *thread READ thread CONSTANT)
    Q_PROPERTY(tellwick::ChatList *list READ list CONSTANT)
    Q_PROPERTY(tellwick::NewChat *newChat READ newChat CONSTANT)
    // A conversation is open (its screen has its own header).
    Q_PROPERTY(bool conversationOpen READ conversationOpen NOTIFY changed)
public:
    using Factory = std::function<std::unique_ptr<ChatController>()>;

    // `make` builds the controller, on first use.
    explicit ChatState(Factory make, QObject *parent = nullptr)
        : QObject(parent)
        , m_make(std::move(make))
        , m_thread([this]() -> ChatController & { return chat(); }, m_composer)
        , m_list(*this)
        , m_newChat(*this)
    {
    }

    ChatController &chat()
    {
        if (!m_chat) {
            m_chat = m_make();
            connect(m_chat.get(), &ChatController::changed, this, &ChatState::onChatChanged);
        }
        return *m_chat;
    }
    ChatController *chatIfCreated() const { return m_chat.get(); }
    bool conversationOpen() const { return m_chat && !m_chat->openId().isEmpty(); }
    TextField *composer() { return &m_composer; }
    TextField *chatSearch() { return &m_chatSearch; }
    ChatThreadState *thread() { return &m_thread; }
    ChatList *list() { return &m_list; }
    NewChat *newChat() { return &m_newChat; }

    // Reacts to the controller's changes (rebuilds the chat screens); the
    // controller announces each one here.
    void onChatChanged()
    {
        m_thread.refresh();
        Q_EMIT changed();
    }

    // Another line is in use, or none: the old line's controller goes with
    // everything it held (conversations, messages, directory, own account,
    // cursor, bytes of files waiting to be sent), and so do the texts typed
    // for it. The next use makes a new controller.
    void reset()
    {
        if (m_chat) {
            disconnect(m_chat.get(), nullptr, this, nullptr);
            m_chat->dispose();
            m_chat.reset();
        }
        m_composer.clear();
        m_chatSearch.clear();
        onChatChanged();
    }

    void releaseFields()
    {
        m_composer.release();
        m_chatSearch.release();
        m_newChat.release();
    }

Q_SIGNALS:
    void changed();

private:
    Factory m_make;
    std::unique_ptr<ChatController> m_chat;
    TextField m_composer;
    TextField m_chatSearch;
    ChatThreadState m_thread;
    ChatList m_list;
    NewChat m_newChat;
};

} // namespace tellwick
