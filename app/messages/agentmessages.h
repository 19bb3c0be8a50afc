#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

// The messages the agent took for the line.
class AgentMessages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(int unreadMessages READ unreadMessages NOTIFY changed)
public:
    explicit AgentMessages(QObject *parent = nullptr) : QObject(parent) {}

    int unreadMessages() const { return m_unreadMessages; }
    // Reloads the messages from the service; arrives with the agent messages.
    QCoro::Task<> refreshMessages(bool /*quiet*/) { co_return; }

Q_SIGNALS:
    void changed();

private:
    QVariantList m_messages;
    int m_unreadMessages = 0;
    bool m_loadingMessages = false;
    std::optional<QString> m_messagesError;
};

} // namespace tellwick
