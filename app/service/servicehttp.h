#pragma once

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

// What came back from one request: a status and a body, or the reason no
// usable reply arrived (no connection, TLS, the deadline).
struct HttpReply {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    std::optional<QString> failure;

    bool isSuccess() const { return !failure && status >= 200 && status <= 299; }
};

// The body as text in the character set its Content-Type names. Without a
// charset, "application/json" is read as UTF-8 and every other type as
// Latin-1; so is a charset this system does not know. None when the bytes are
// not valid in that character set.
std::optional<QString> replyText(const QByteArray &contentType, const QByteArray &body);

// The HTTP client of the line service: every request runs asynchronously on
// the UI thread and must complete within its own deadline, kept by the
// injected scheduler. It trusts the certificates of its TLS configuration.
class ServiceHttp : public QObject
{
    Q_OBJECT
public:
    explicit ServiceHttp(Scheduler &clock, QObject *parent = nullptr);
    ~ServiceHttp() override;

    void setTlsConfiguration(const QSslConfiguration &tls) { m_tls = tls; }
    const QSslConfiguration &tlsConfiguration() const { return m_tls; }

    // POST of a JSON body (Content-Type "application/json"). Redirects are
    // not followed: the body may carry a password or a pairing code, and it
    // goes to the address it was meant for or nowhere.
    QCoro::Task<HttpReply> postJson(QUrl url, QByteArray body, std::chrono::milliseconds timeout);
    // GET with an optional Accept header; redirects to HTTPS are followed.
    QCoro::Task<HttpReply> get(QUrl url, QByteArray accept, std::chrono::milliseconds timeout);

private:
    QCoro::Task<HttpReply> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                std::chrono::milliseconds timeout);

    Scheduler &m_clock;
    QNetworkAccessManager m_network;
    QSslConfiguration m_tls;
};

} // namespace tellwick
