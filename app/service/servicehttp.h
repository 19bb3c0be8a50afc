#pragma once

#include "service/replyreading.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace tellwick {

class Scheduler;


// The HTTP client of the line service: every request runs asynchronously on
// the UI thread and must complete within its own deadline, kept by the
// injected scheduler. It trusts the certificates of its TLS configuration,
// and those of the service host's configuration for the service host.
//
// A reply body is read as it arrives and may hold at most maxReplyBytes():
// a larger one (announced or not) fails the request at once, so a server
// cannot make the program hold more than that.
class ServiceHttp : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kDefaultMaxReplyBytes = 4 * 1024 * 1024;

    explicit ServiceHttp(Scheduler &clock, QObject *parent = nullptr);
    ~ServiceHttp() override;

    // What every request trusts (the system's CAs unless a test says else).
    void setTlsConfiguration(const QSslConfiguration &tls) { m_tls = tls; }
    // What requests to `hostAndPort` ("host" or "host:port", 443 when no port
    // is named) trust instead: the service host's.
    void setServiceHostTls(const QString &hostAndPort, const QSslConfiguration &tls);
    // The service host goes back to what every request trusts.
    void clearServiceHostTls()
    {
        m_serviceHost.clear();
        m_serviceTls.reset();
    }
    // The configuration a request to `url` is made with.
    QSslConfiguration tlsFor(const QUrl &url) const;

    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes; }
    qint64 maxReplyBytes() const { return m_maxReplyBytes; }

    // POST of a JSON body (Content-Type "application/json"). Redirects are
    // not followed: the body may carry a password or a pairing code, and it
    // goes to the address it was meant for or nowhere.
    QCoro::Task<HttpReply> postJson(QUrl url, QByteArray body, std::chrono::milliseconds timeout);
    // PUT of bytes with their Content-Type and nothing else (no credentials).
    QCoro::Task<HttpReply> put(QUrl url, QByteArray body, QByteArray contentType, std::chrono::milliseconds timeout);
    // GET with an optional Accept header; redirects to HTTPS are followed.
    QCoro::Task<HttpReply> get(QUrl url, QByteArray accept, std::chrono::milliseconds timeout);

private:
    QCoro::Task<HttpReply> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                std::chrono::milliseconds timeout);

    Scheduler &m_clock;
    QNetworkAccessManager m_network;
    // Unset: Qt's default, asked for at the first request (asking loads the
    // TLS library and the system's CAs, which the program's start does not
    // need).
    std::optional<QSslConfiguration> m_tls;
    QString m_serviceHost;
    int m_servicePort = 443;
    std::optional<QSslConfiguration> m_serviceTls;
    qint64 m_maxReplyBytes = kDefaultMaxReplyBytes;
};

} // namespace tellwick
