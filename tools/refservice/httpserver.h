#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace refservice {

struct HttpRequest {
    QByteArray method;
    QString path; // decoded, without the query
    QByteArray query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const char *name) const { return headers.value(QByteArray(name)); }
};

struct HttpResponse {
    using Answer = std::function<void(const HttpResponse &)>;

    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // Reads the request and never answers it: the client's deadline must end it.
    bool stall = false;
    // Closes the connection without an answer.
    bool drop = false;
    // Answers later: the server hands `later` the function that answers the
    // request, to be called once, whenever the answer is ready. Calling it
    // after the client went away does nothing. The server keeps serving other
    // requests meanwhile.
    std::function<void(Answer)> later{};
};

// A small HTTP/1.1 server, over TLS when given a certificate: one request per
// connection, answered (at once or later) and closed.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    HttpServer(Handler handler, std::optional<QSslConfiguration> tls, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;

private:
    void takeConnections();
    void serve(QTcpSocket *socket);

    Handler m_handler;
    std::unique_ptr<QTcpServer> m_server;
};

} // namespace refservice
