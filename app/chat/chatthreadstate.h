#pragma once

#include "chat/threadmodel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace tellwick {

class ChatController;
class FileChooser;
class TextField;

// What the open conversation's screen shows and does: the header, the rows,
// the composer's send, a failed message's retry, the message actions with
// their questions, clearing and leaving, loading older pages, and files
// (picking, dropping, opening). Rebuilt on every change of the controller.
class ChatThreadState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the chat")
    Q_PROPERTY(tellwick::ThreadModel *model READ model CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool group READ group NOTIFY changed)
    Q_PROPERTY(QString presence READ presence NOTIFY changed)
    // The number the header's call button dials; empty: no call button.
    Q_PROPERTY(QString callNumber READ callNumber NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // The open video room's banner line ("Ann is in it · started 3 min
    // ago"); empty: no room is open, no banner.
    Q_PROPERTY(QString roomLine READ roomLine NOTIFY changed)
public:
    using Controller = std::function<ChatController &()>;
    // The banner line of a conversation's open video room; empty when none.
    using RoomLine = std::function<QString(const QString &conversationId)>;

    ChatThreadState(Controller chat, TextField &composer, QObject *parent = nullptr);

    ThreadModel *model() { return &m_model; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool group() const { return m_group; }
    QString presence() const { return m_presence; }
    QString callNumber() const { return m_callNumber; }
    QString problem() const { return m_problem; }
    QString roomLine() const { return m_roomLine; }
    void setRoomLine(RoomLine line) { m_roomLineOf = std::move(line); }

    // Reads the controller again.
    void refresh();

    // Back to the list.
    Q_INVOKABLE void back();
    // Sends the composer's text when it holds more than blanks; whether it did.
    Q_INVOKABLE bool sendComposer();
    // A tap on a bubble: a failed one is sent again.
    Q_INVOKABLE void tap(const QString &key);
    // The actions of a message, for ActionMenu: maps of "key" (the value
    // act() takes), "label", "icon" and "red".
    Q_INVOKABLE QVariantList actionsFor(const QString &key) const;
    // The question before an action ("title", "text", "action"), or an
    // empty map when it needs none.
    Q_INVOKABLE QVariantMap questionFor(const QString &key, const QString &value) const;
    // Does the action: "copy", "me" or "everyone".
    Q_INVOKABLE void act(const QString &key, const QString &value);
    // The questions of the "More" menu, and what follows a yes.
    Q_INVOKABLE static QVariantMap clearQuestion();
    Q_INVOKABLE static QVariantMap leaveQuestion();
    Q_INVOKABLE void clearChat();
    Q_INVOKABLE void leaveGroup();
    // The header's call button.
    Q_INVOKABLE void call();
    // The header's "Video room" and the banner's "Join".
    Q_INVOKABLE void openVideoRoom();
    // The row on top that stands for older messages was drawn.
    Q_INVOKABLE void loadOlder();

    // Files: the attach button, a picked or dropped file, a file row's tap.
    Q_INVOKABLE void pickAndSendFile();
    Q_INVOKABLE void sendFileAt(const QUrl &file);
    Q_INVOKABLE void pickerFailed();
    Q_INVOKABLE void openAttachment(const QString &key);

Q_SIGNALS:
    void changed();
    // The header's call button: put the number on the keypad and call it.
    void callWanted(const QString &name, const QString &number);
    // The open conversation's video room.
    void videoRoomWanted(const QString &conversationId, const QString &title);
    // No desktop portal runs: the screen opens Qt's file dialog.
    void fileDialogWanted();

private:
    const json::Json *message(const QString &key) const;
    QCoro::Task<> pickThroughChooser();
    // Reads a picked file off the screen's thread and sends it into the
    // conversation that was open when it was picked.
    QCoro::Task<> sendPicked(QString path);
    QCoro::Task<> open(QString messageId, QString name);

    Controller m_chat;
    TextField &m_composer;
    // The desktop portal's chooser, looked for at the first pick.
    FileChooser *m_chooser = nullptr;
    bool m_chooserLooked = false;
    bool m_picking = false;   // the chooser is open
    QSet<QString> m_reading;  // files being read for sending
    ThreadModel m_model;
    QString m_title;
    QString m_subtitle;
    bool m_group = false;
    QString m_presence;
    QString m_callNumber;
    QString m_problem;
    RoomLine m_roomLineOf;
    QString m_roomLine;
};

} // namespace tellwick
