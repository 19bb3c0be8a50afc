#pragma once

#include "ui/textfield.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tellwick {

class ChatState;

namespace chat {

// The lines ticked on the new chat sheet, in the order they were ticked,
// and the group name; what the sheet's button says and whether it works.
struct NewChatPick {
    QList<qint64> ticked;
    QString groupName;

    static constexpr int GroupNameMax = 80;

    void setTicked(qint64 accountId, bool on);
    bool isGroup() const { return ticked.size() > 1; }
    QString buttonText() const;
    bool canStart() const;
};

} // namespace chat

// Starting conversations: the new chat sheet (the lines to pick from, the
// pick and its button) and the "Message" button beside a contact.
class NewChat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the chat state")
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY changed)
    Q_PROPERTY(tellwick::TextField *groupName READ groupName CONSTANT)
    Q_PROPERTY(bool groupShown READ groupShown NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
public:
    explicit NewChat(ChatState &state, QObject *parent = nullptr);

    // Each directory line: accountId, name, presence, words, ticked.
    QVariantList lines() const;
    int lineCount() const;
    TextField *groupName() { return &m_groupName; }
    bool groupShown() const { return m_pick.isGroup(); }
    QString buttonText() const { return m_pick.buttonText(); }
    bool canStart() const { return m_pick.canStart(); }
    const chat::NewChatPick &pick() const { return m_pick; }

    // A new sheet: nothing ticked, no name.
    Q_INVOKABLE void begin();
    Q_INVOKABLE void setTicked(qint64 accountId, bool on);
    // The sheet was confirmed: starts the direct chat or the group and opens
    // it. Failures show as the chat's problem.
    Q_INVOKABLE void confirm() { start(); }
    QCoro::Task<> start();

    // The "Message" button of a contact whose number is an app line.
    Q_INVOKABLE void messageNumber(const QString &number);
    QCoro::Task<> messageLine(qint64 accountId);

    void release() { m_groupName.release(); }

Q_SIGNALS:
    void changed();
    // The chat tab should show (a contact's "Message" button was used).
    void chatTabWanted();

private:
    ChatState &m_state;
    chat::NewChatPick m_pick;
    TextField m_groupName;
};

} // namespace tellwick
