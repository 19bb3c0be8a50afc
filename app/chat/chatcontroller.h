#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace tellwick {

// Keeps the business's conversations fresh with a long poll while the line is
// registered. The polling arrives with the chat; until then it only tracks
// whether it should run.
class ChatController : public QObject
{
    Q_OBJECT
public:
    using NewMessageCallback = std::function<void(const QString &conversationId)>;

    explicit ChatController(QObject *parent = nullptr) : QObject(parent) {}

    void start() { m_running = !m_disposed; }
    void stop() { m_running = false; }
    void refresh() {}
    // Reloads the directory of the business's lines.
    void refreshLines() {}
    void markOpenRead() {}
    void setForeground(bool foreground) { m_foreground = foreground; }
    void setNewMessageCallback(NewMessageCallback cb) { m_onNewMessage = std::move(cb); }
    void dispose()
    {
        stop();
        m_disposed = true;
        m_onNewMessage = nullptr;
    }

    bool isRunning() const { return m_running; }
    bool isForeground() const { return m_foreground; }
    bool isDisposed() const { return m_disposed; }

    // The first directory load has finished, successfully or not.
    bool ready() const { return m_ready; }
    // The open conversation, empty when none is open.
    const QString &openId() const { return m_openId; }
    // Unread messages over all conversations.
    int unreadCount() const { return m_unreadCount; }
    // Whether the chat tab is the selected tab.
    bool chatVisible() const { return m_chatVisible; }
    void setChatVisible(bool visible)
    {
        if (visible == m_chatVisible)
            return;
        m_chatVisible = visible;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    bool m_running = false;
    bool m_foreground = true;
    bool m_disposed = false;
    bool m_ready = false;
    bool m_chatVisible = false;
    QString m_openId;
    int m_unreadCount = 0;
    NewMessageCallback m_onNewMessage;
};

} // namespace tellwick
