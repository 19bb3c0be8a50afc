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

Q_SIGNALS:
    void changed();

private:
    bool m_running = false;
    bool m_foreground = true;
    bool m_disposed = false;
    NewMessageCallback m_onNewMessage;
};

} // namespace tellwick
