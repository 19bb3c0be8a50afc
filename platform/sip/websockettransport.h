#pragma once

#include "core/scheduler.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <memory>

class QWebSocket;

namespace tellwick {

enum class TransportState { Connecting, Connected, Disconnected };
QString transportStateText(TransportState state);

// The SIP WebSocket (RFC 7118): one connection with the "sip" subprotocol,
// certificates always verified, kept open until close(). A lost connection is
// reopened after 1 s, then 2, 4 ... up to 30 s; an idle one is kept alive with
// pings, and one that stops answering them is dropped and reopened.
//
// wss:// is required except to this computer: a plain ws:// connection would
// show digest answers and the media keys' fingerprints to the network.
// Incoming frames and messages are limited to the size of the largest SIP
// message we parse: a server that sends more is cut off with close code 1009
// before the rest is read.
class WebSocketTransport : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstRetry{1000};
    static constexpr std::chrono::milliseconds kLastRetry{30000};
    static constexpr std::chrono::milliseconds kPingInterval{20000};
    // The largest frame and message taken from a server (the SIP parser's
    // limit on one message).
    static constexpr qint64 kMaxIncomingBytes = 256 * 1024;

    // Why `url` cannot be opened; empty when it can.
    static QString urlProblem(const QUrl &url);
    // A ws:// address of another computer than this one.
    static bool isInsecure(const QUrl &url);

    explicit WebSocketTransport(Scheduler &scheduler, QObject *parent = nullptr);
    ~WebSocketTransport() override;

    // CA certificates trusted besides the system's (test and sandbox builds),
    // for connections to `hostAndPort` ("host" or "host:port", port 443 when
    // none is named) only; an empty one trusts them for every server (tests).
    void setExtraCaCertificates(const QList<QSslCertificate> &cas, const QString &hostAndPort = {})
    {
        m_extraCas = cas;
        m_extraCaHost = hostAndPort;
    }

    // Starts connecting to a ws:// or wss:// URL; an error text when the URL
    // cannot be used (nothing is opened then).
    QString open(const QUrl &url);
    void close();
    bool send(const QByteArray &frame);

    TransportState state() const { return m_state; }
    // Why the last connection failed or closed; empty when none did.
    const QString &lastError() const { return m_lastError; }
    // The server of the last connection answered on a loopback address
    // (127.0.0.0/8, ::1).
    bool peerOnLoopback() const { return m_peerOnLoopback; }

Q_SIGNALS:
    void stateChanged(tellwick::TransportState state);
    void frameReceived(const QByteArray &frame);
    // Every frame as it leaves (for the SIP trace and the tests).
    void frameSent(const QByteArray &frame);

private:
    void connectNow();
    void onConnected();
    void onDisconnected();
    void setState(TransportState state);
    void scheduleRetry();
    void ping();

    Scheduler &m_scheduler;
    QUrl m_url;
    QList<QSslCertificate> m_extraCas;
    QString m_extraCaHost;
    std::unique_ptr<QWebSocket> m_socket;
    TransportState m_state = TransportState::Disconnected;
    QString m_lastError;
    bool m_wanted = false;
    std::chrono::milliseconds m_nextRetry = kFirstRetry;
    Timer m_retry;
    Timer m_keepAlive;
    bool m_pongPending = false;
    bool m_peerOnLoopback = false;
};

} // namespace tellwick
