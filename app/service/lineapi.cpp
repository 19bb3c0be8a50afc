/*
 * Sends authenticated POST requests to the service's line API. Each lineCall reads the current
 * sign-in fields, builds a JSON body of credentials plus extra members, posts it to the service
 * host and turns the HTTP reply into a LineResult through lineResultOf.
 */
#include "service/lineapi.h"


#include <QPointer>

namespace tellwick {

LineApi::LineApi(Scheduler &clock, QString serviceHost, SignInSource signIn, LogWriter log, QObject *parent)
    : QObject(parent)
    , m_serviceHost(std::move(serviceHost))
    , m_signIn(std::move(signIn))
    , m_log(std::move(log))
    , m_http(clock)
{
}

LineApi::~LineApi() = default;

QString LineApi::domainFor(const QString &sipAddress, const QString &serviceHost)
{
    // In StrictMode an input that does not parse as a URL is not valid, and so falls back to the
    // service host.
    const QUrl url(sipAddress.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return serviceHost;
    return url.host();
}

json::Json LineApi::requestBody(const SignIn &signIn, const QString &serviceHost, const json::Json &extra)
{
    json::Json body = json::Json::object();
    body["username"] = json::utf8(signIn.user.trimmed());
    body["domain"] = json::utf8(domainFor(signIn.sipAddress, serviceHost));
    body["password"] = json::utf8(signIn.password);
    // Extra members are copied after the credentials, so an extra "username", "domain" or
    // "password" overwrites them; an extra that is not an object is ignored.
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body[it.key()] = it.value();
    }
    return body;
}

QCoro::Task<LineResult> LineApi::lineCall(QString path, json::Json extra, LineCallOptions options)
{
    const SignIn signIn = m_signIn();
    // A blank user name or an empty password sends nothing and returns none, the no-request
    // result.
    if (signIn.user.trimmed().isEmpty() || signIn.password.isEmpty())
        co_return std::nullopt;

    // path is appended as it stands after the host, so it must begin with "/".
    const QUrl url = QUrl::fromEncoded("https://" + m_serviceHost.toUtf8() + path.toUtf8(), QUrl::TolerantMode);
    QByteArray body = QByteArray::fromStdString(requestBody(signIn, m_serviceHost, extra).dump());

    QPointer<LineApi> self(this);
    const HttpReply reply = co_await m_http.postJson(url, std::move(body), options.timeout);
    // If this object was destroyed during the request, the result is the not-reached form
    // {"_error":0}, and m_log is not called.
    if (!self)
        co_return json::Json{{"_error", 0}};

    co_return lineResultOf(reply, options.quiet, m_log);
}

} // namespace tellwick
