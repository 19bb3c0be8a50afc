#pragma once

#include "core/jsonutil.h"
#include "messages/messagesmodel.h"
#include "records/contact.h"
#include "records/hooks.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace tellwick {

class LineApi;
class Scheduler;

// The messages the agent took for the line. Held in memory only, loaded
// when the Messages screen is opened, on "Refresh" and quietly on the return
// to the foreground. Seen marks and deletions show at once and are sent
// afterwards; a deletion the service did not take is put back.
class AgentMessages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(tellwick::MessagesModel *model READ model CONSTANT)
    Q_PROPERTY(int unreadMessages READ unreadMessages NOTIFY changed)
    Q_PROPERTY(bool loadingMessages READ loadingMessages NOTIFY changed)
    Q_PROPERTY(QString messagesError READ messagesErrorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool clearShown READ clearShown NOTIFY changed)
    Q_PROPERTY(QString clearQuestion READ clearQuestion NOTIFY changed)
public:
    AgentMessages(LineApi &api, const Scheduler &clock, NameLookup nameFor, LogWriter log, MountedCheck mounted,
                  QObject *parent = nullptr);

    MessagesModel *model() { return &m_model; }
    // The records as the service sent them, with the local seen marks.
    const std::vector<json::Json> &messages() const { return m_messages; }
    int unreadMessages() const { return m_unreadMessages; }
    bool loadingMessages() const { return m_loadingMessages; }
    const std::optional<QString> &messagesError() const { return m_messagesError; }
    QString messagesErrorText() const { return m_messagesError.value_or(QString()); }
    bool empty() const { return m_messages.empty(); }
    // "Clear" is offered for a list that is not being loaded.
    bool clearShown() const { return !m_messages.empty() && !m_loadingMessages; }
    QString clearQuestion() const;

    // Loads the list; a load asked for while one runs is dropped. A quiet
    // load writes no log line and shows no error.
    QCoro::Task<> refreshMessages(bool quiet = false);
    Q_INVOKABLE void refresh() { refreshMessages(false); }
    // Marks a message seen here at once and tells the service, once; what
    // the service answers changes nothing.
    QCoro::Task<> markMessageSeen(QString id);
    Q_INVOKABLE void tap(const QString &id) { markMessageSeen(id); }
    // Deletes a message for the whole business (the user has confirmed);
    // put back where it was when the service does not take it.
    QCoro::Task<> deleteMessage(QString id);
    Q_INVOKABLE void remove(const QString &id) { deleteMessage(id); }
    // Deletes every message for the whole business (the user has confirmed
    // clearQuestion()).
    QCoro::Task<> clearAllMessages();
    Q_INVOKABLE void clearAll() { clearAllMessages(); }

    // The phone book changed: tiles are named again.
    void namesChanged() { updateTiles(); }
    // Another line is in use, or none: the old line's messages go, and
    // replies still on their way for it are dropped.
    void reset();

Q_SIGNALS:
    void changed();

private:
    int indexOf(const QString &id) const;
    void updateTiles();

    LineApi &m_api;
    const Scheduler &m_clock;
    NameLookup m_nameFor;
    LogWriter m_log;
    MountedCheck m_mounted;
    MessagesModel m_model;
    std::vector<json::Json> m_messages;
    int m_unreadMessages = 0;
    bool m_loadingMessages = false;
    std::optional<QString> m_messagesError;
    quint64 m_generation = 0; // raised by reset()
};

} // namespace tellwick
