#pragma once

#include "core/scheduler.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QWebSocket;
class QNetworkAccessManager;

namespace livekit {
class SignalRequest;
class SignalResponse;
} // namespace livekit

namespace tellwick::rooms {

// Where LiveKit's signalling of a server lives, and what the client says
// about itself when it opens it.
struct SignalParams
{
    QString token;
    bool autoSubscribe = true;
    bool adaptiveStream = true;
    // Set to resume: the participant we are in the room.
    QString resumeSid;
};

// The signalling address for a server address (ws, wss, http or https, with
// or without a path): <server>/rtc with the join parameters. Invalid, with
// the reason in `error`, for anything else.
QUrl signalUrl(const QString &serverUrl, const SignalParams &params, QString *error = nullptr);
// The address that says why a refused join was refused.
QUrl validateUrl(const QUrl &signal);

// One signalling connection to a LiveKit server: protobuf messages in
// binary WebSocket frames, bounded in size, and the server's pings kept
// (a connection that hears nothing for the ping timeout is dead).
class SignalClient : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 maxMessageBytes = 1 << 20;

    SignalClient(Scheduler &scheduler, QObject *parent = nullptr);
    ~SignalClient() override;

    // Opens the connection; an error text when it cannot be opened (a
    // refused token says why, from the server's own check). Empty once open.
    QCoro::Task<QString> open(QUrl url);
    // Closes without a `lost`.
    void close();
    bool isOpen() const;

    bool send(const livekit::SignalRequest &request);
    // Starts the pings the join response asked for: every `interval`, and a
    // connection that answers nothing for `timeout` is lost.
    void keepAlive(std::chrono::seconds interval, std::chrono::seconds timeout);

    // Every message from the server, in order.
    std::function<void(const livekit::SignalResponse &)> onMessage;

Q_SIGNALS:
    // The connection went without our asking (closed, dead, a bad frame), once.
    void lost(const QString &reason);

private:
    void received(const QByteArray &frame);
    void ping();
    void drop(const QString &reason);
    QCoro::Task<QString> whyRefused(QUrl url, QString fallback);

    Scheduler &m_scheduler;
    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<QNetworkAccessManager> m_http;
    Timer m_pinger;
    Timer m_deadline;
    std::chrono::seconds m_timeout{15};
    bool m_open = false;
    QString m_lastError;
};

} // namespace tellwick::rooms
