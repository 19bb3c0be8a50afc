#pragma once

#include "service/lineresult.h"
#include "service/servicehttp.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace tellwick {

class Scheduler;

struct LineCallOptions {
    // Writes nothing to the activity log, whatever the outcome.
    bool quiet = false;
    // The whole request (connect, send, receive) must complete within it.
    std::chrono::milliseconds timeout = std::chrono::seconds(12);
};

// The line API of the service: every request is a POST to "https://" +
// service host + path, authenticated with the line typed into the sign-in
// fields, read afresh for each request. No state is kept between requests.
class LineApi : public QObject
{
    Q_OBJECT
public:
    // The sign-in fields as typed.
    struct SignIn {
        QString sipAddress;
        QString user;
        QString password;
    };
    using SignInSource = std::function<SignIn()>;
    using LogWriter = std::function<void(const QString &)>;

    LineApi(Scheduler &clock, QString serviceHost, SignInSource signIn, LogWriter log, QObject *parent = nullptr);
    ~LineApi() override;

    const QString &serviceHost() const { return m_serviceHost; }
    ServiceHttp &http() { return m_http; }

    // Sends `extra` after the credentials to `path` (beginning with "/") and
    // completes with the line service result. Never throws.
    QCoro::Task<LineResult> lineCall(QString path, json::Json extra = json::Json::object(),
                                     LineCallOptions options = {});

    // The "domain" sent for a SIP address: the host of the trimmed address
    // read as a generic URI, or the service host when it has none (as for
    // "sip:user@host", which has no authority part) or does not parse.
    static QString domainFor(const QString &sipAddress, const QString &serviceHost);
    // The request body: "username", "domain", "password", then `extra` in order.
    static json::Json requestBody(const SignIn &signIn, const QString &serviceHost, const json::Json &extra);

private:
    QString m_serviceHost;
    SignInSource m_signIn;
    LogWriter m_log;
    ServiceHttp m_http;
};

} // namespace tellwick
