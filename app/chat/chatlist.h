#pragma once

#include "chat/chatlistmodel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tellwick {

class ChatState;

// The chat list: its rows, what shows when there are none, the search box
// and the pen button. Rebuilt whenever the chat changes or the search text
// does.
class ChatList : public QObject
{
    Q_OBJECT
    // ChatList is the screen's name in QML.
    QML_NAMED_ELEMENT(ChatListState)
    QML_UNCREATABLE("Part of the chat state")
    Q_PROPERTY(tellwick::ChatListModel *model READ model CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool searchShown READ searchShown NOTIFY changed)
    Q_PROPERTY(bool penEnabled READ penEnabled NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool off READ off NOTIFY changed)
public:
    enum class Body { Loading, Note, Rows };
    Q_ENUM(Body)

    // Whether a video room is open in a conversation.
    using RoomCheck = std::function<bool(const QString &conversationId)>;

    explicit ChatList(ChatState &state, QObject *parent = nullptr);

    ChatListModel *model() { return &m_model; }
    Body body() const { return m_body; }
    const QString &note() const { return m_note; }
    bool searchShown() const { return m_searchShown; }
    bool penEnabled() const { return m_penEnabled; }
    const QString &problem() const { return m_problem; }
    bool off() const { return m_off; }

    void setRoomCheck(RoomCheck check);
    void rebuild();

    Q_INVOKABLE void open(const QString &conversationId);
    // Pulling the list down.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    ChatState &m_state;
    RoomCheck m_roomOpen;
    ChatListModel m_model;
    Body m_body = Body::Loading;
    QString m_note;
    bool m_searchShown = false;
    bool m_penEnabled = false;
    QString m_problem;
    bool m_off = false;
};

} // namespace tellwick
