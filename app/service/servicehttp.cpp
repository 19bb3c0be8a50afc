#include "service/servicehttp.h"

#include "core/scheduler.h"

#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

#include <QCoro/QCoroNetworkReply>

namespace tellwick {

namespace {

// The media type and the charset parameter of a Content-Type value.
std::pair<QByteArray, QByteArray> splitContentType(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray type = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
    }
    return {type, charset};
}

QString secondsText(std::chrono::milliseconds timeout)
{
    const auto ms = timeout.count();
    if (ms % 1000 == 0)
        return QString::number(ms / 1000) + QStringLiteral(" s");
    return QString::number(ms) + QStringLiteral(" ms");
}

} // namespace

std::optional<QString> replyText(const QByteArray &contentType, const QByteArray &body)
{
    const auto [type, charset] = splitContentType(contentType);
    std::optional<QStringConverter::Encoding> encoding;
    if (!charset.isEmpty())
        encoding = QStringConverter::encodingForName(charset.constData());
    if (!encoding)
        encoding = type == "application/json" && charset.isEmpty() ? QStringConverter::Utf8 : QStringConverter::Latin1;
    QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

ServiceHttp::ServiceHttp(Scheduler &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_tls(QSslConfiguration::defaultConfiguration())
{
}

ServiceHttp::~ServiceHttp() = default;

QCoro::Task<HttpReply> ServiceHttp::postJson(QUrl url, QByteArray body, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    co_return co_await send(std::move(request), QByteArrayLiteral("POST"), std::move(body), timeout);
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
    request.setSslConfiguration(m_tls);
    request.setTransferTimeout(0); // the deadline below covers the whole request
    // Each request stands on its own: no cookie is sent or kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QPointer<ServiceHttp> self(this);
    QPointer<QNetworkReply> reply = verb == "POST" ? m_network.post(request, body) : m_network.get(request);
    // The deadline covers connecting, sending and receiving. The flag lives in
    // a shared cell so that the callback never reaches into a finished frame.
    auto timedOut = std::make_shared<bool>(false);
    Timer deadline = m_clock.singleShot(timeout, reply.data(), [reply, timedOut] {
        *timedOut = true;
        if (reply)
            reply->abort();
    });

    co_await reply.data();

    deadline.cancel();
    if (!self || !reply) {
        result.failure = QStringLiteral("The request was cancelled");
        co_return result;
    }
    reply->deleteLater();
    if (*timedOut) {
        result.failure = QStringLiteral("No reply within ") + secondsText(timeout);
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        result.failure = reply->errorString();
        co_return result;
    }
    result.status = status.toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (result.contentType.isEmpty())
        result.contentType = reply->rawHeader(QByteArrayLiteral("Content-Type"));
    result.body = reply->readAll();
    co_return result;
}

} // namespace tellwick
