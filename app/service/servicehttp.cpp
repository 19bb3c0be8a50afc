#include "service/servicehttp.h"

#include "core/outsidetext.h"
#include "core/scheduler.h"

#include <QNetworkReply>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

namespace tellwick {

namespace {

QString secondsText(std::chrono::milliseconds timeout)
{
    const auto ms = timeout.count();
    if (ms % 1000 == 0)
        return QString::number(ms / 1000) + QStringLiteral(" s");
    return QString::number(ms) + QStringLiteral(" ms");
}

} // namespace

ServiceHttp::ServiceHttp(Scheduler &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

ServiceHttp::~ServiceHttp() = default;

void ServiceHttp::setServiceHostTls(const QString &hostAndPort, const QSslConfiguration &tls)
{
    const QUrl server(QStringLiteral("https://") + hostAndPort);
    m_serviceHost = server.host();
    m_servicePort = server.port(443);
    m_serviceTls = tls;
}

QSslConfiguration ServiceHttp::tlsFor(const QUrl &url) const
{
    if (m_serviceTls && !m_serviceHost.isEmpty() && url.host().compare(m_serviceHost, Qt::CaseInsensitive) == 0
        && url.port(443) == m_servicePort)
        return *m_serviceTls;
    return m_tls ? *m_tls : QSslConfiguration::defaultConfiguration();
}

QCoro::Task<HttpReply> ServiceHttp::postJson(QUrl url, QByteArray body, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    co_return co_await send(std::move(request), QByteArrayLiteral("POST"), std::move(body), timeout);
}

QCoro::Task<HttpReply> ServiceHttp::put(QUrl url, QByteArray body, QByteArray contentType,
                                        std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    co_return co_await send(std::move(request), QByteArrayLiteral("PUT"), std::move(body), timeout);
}

QCoro::Task<HttpReply> ServiceHttp::get(QUrl url, QByteArray accept, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    if (!accept.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Accept"), accept);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    co_return co_await send(std::move(request), QByteArrayLiteral("GET"), {}, timeout);
}

QCoro::Task<HttpReply> ServiceHttp::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                         std::chrono::milliseconds timeout)
{
    HttpReply result;
    if (!request.url().isValid() || request.url().scheme() != u"https") {
        result.failure = QStringLiteral("Not an HTTPS address");
        co_return result;
    }
    request.setSslConfiguration(tlsFor(request.url()));
    request.setTransferTimeout(0); // the deadline below covers the whole request
    // Each request stands on its own: no cookie is sent or kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QPointer<ServiceHttp> self(this);
    QPointer<QNetworkReply> reply = verb == "POST"  ? m_network.post(request, body)
                                    : verb == "PUT" ? m_network.put(request, body)
                                                    : m_network.get(request);
    // The deadline covers connecting, sending and receiving. The flag lives in
    // a shared cell so that the callback never reaches into a finished frame.
    auto timedOut = std::make_shared<bool>(false);
    Timer deadline = m_clock.singleShot(timeout, reply.data(), [reply, timedOut] {
        *timedOut = true;
        if (reply)
            reply->abort();
    });
    // The body is taken as it arrives, so that an over-long one is refused
    // when it passes the limit (or when its announced length does), not
    // after it was held whole.
    auto received = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = m_maxReplyBytes;
    const auto refuseIfTooLarge = [reply, tooLarge, limit](qint64 size) {
        if (size <= limit || *tooLarge)
            return;
        *tooLarge = true;
        if (reply)
            reply->abort();
    };
    connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), [reply, refuseIfTooLarge] {
        if (!reply)
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            refuseIfTooLarge(length.toLongLong());
    });
    connect(reply.data(), &QNetworkReply::readyRead, reply.data(), [reply, received, refuseIfTooLarge, tooLarge] {
        if (!reply || *tooLarge)
            return;
        const QByteArray chunk = reply->readAll();
        refuseIfTooLarge(received->size() + chunk.size());
        if (!*tooLarge)
            received->append(chunk);
    });

    co_await reply.data();

    deadline.cancel();
    if (!self || !reply) {
        result.failure = QStringLiteral("The request was cancelled");
        co_return result;
    }
    reply->deleteLater();
    if (*tooLarge) {
        result.failure = QStringLiteral("The reply is larger than %1 bytes").arg(limit);
        result.tooLarge = true;
        co_return result;
    }
    if (*timedOut) {
        result.failure = QStringLiteral("No reply within ") + secondsText(timeout);
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // Qt's text may quote the server (its reason phrase).
        result.failure = outsideText(reply->errorString());
        co_return result;
    }
    result.status = status.toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (result.contentType.isEmpty())
        result.contentType = reply->rawHeader(QByteArrayLiteral("Content-Type"));
    const QByteArray rest = reply->readAll();
    if (received->size() + rest.size() > limit) {
        result.failure = QStringLiteral("The reply is larger than %1 bytes").arg(limit);
        result.tooLarge = true;
        co_return result;
    }
    result.body = *received + rest;
    co_return result;
}

} // namespace tellwick
