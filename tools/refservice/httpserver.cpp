/*
 * Serves HTTP/1.1 over plain TCP, or over TLS when a configuration is given, with one request per
 * connection. Each socket's bytes are buffered until the head and the body named by Content-Length
 * have arrived; the parsed request then goes to the handler. The response is written with
 * "Connection: close" and the socket is closed. A response can instead defer its answer through
 * `later`, abort the connection (`drop`) or never answer (`stall`).
 */
#include "httpserver.h"

#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace refservice {

namespace {

// A head still without its blank line after 16 KiB is answered with 400.
constexpr qsizetype MaxHead = 16 * 1024;
// Room for a chat file of 25 MB and a little more, so that the file limit is
// the chat's to enforce.
constexpr qsizetype MaxBody = 26 * 1024 * 1024 + 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

void answer(QTcpSocket *socket, const HttpResponse &response)
{
    // Any status not in the table gets the generic phrase "Status".
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // Each connection carries a single request, so every answer tells the client the connection
    // will close and then disconnects once the write is queued.
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    socket->disconnectFromHost();
}

// Parses the head of a request; false when it is malformed.
bool parseHead(const QByteArray &head, HttpRequest &request)
{
    // Splitting on '\n' and trimming each line accepts both CRLF and bare LF line ends.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() != 3 || !start.at(2).startsWith("HTTP/1."))
        return false;
    request.method = start.at(0);
    const QByteArray target = start.at(1);
    const qsizetype q = target.indexOf('?');
    // Only the path is percent-decoded; the query string is kept raw.
    request.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
    request.query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // A header line with no colon, or one that starts with a colon, makes the whole head
        // invalid.
        if (colon <= 0)
            return false;
        // Header names are stored in lower case, so lookups such as "content-length" must use
        // lower case too.
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return true;
}

} // namespace

HttpServer::HttpServer(Handler handler, std::optional<QSslConfiguration> tls, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    if (tls) {
        auto *server = new QSslServer;
        server->setSslConfiguration(*tls);
        m_server.reset(server);
        // With TLS, connections are taken once their handshake has finished; both signals lead to
        // `takeConnections`, and a call that finds nothing pending does nothing.
        connect(server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::takeConnections);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    connect(m_server.get(), &QTcpServer::newConnection, this, &HttpServer::takeConnections);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_server->serverPort();
}

QString HttpServer::errorString() const
{
    return m_server->errorString();
}

void HttpServer::takeConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        serve(socket);
}

void HttpServer::serve(QTcpSocket *socket)
{
    // The server owns the socket until it disconnects, and the socket then deletes itself later.
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    // Shared between calls of `onData`; once set, every later byte on the connection is ignored.
    auto done = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    const auto onData = [this, socket, buffer, done] {
        if (*done)
            return;
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer->size() > MaxHead) {
                *done = true;
                answer(socket, {400, "application/json", R"({"error":"bad_request"})"});
            }
            return;
        }
        HttpRequest request;
        if (!parseHead(buffer->left(end), request)) {
            *done = true;
            answer(socket, {400, "application/json", R"({"error":"bad_request"})"});
            return;
        }
        bool lengthOk = true;
        // A missing Content-Length means no body; an unreadable, negative or too large value is
        // answered with 413.
        const qsizetype length = request.header("content-length").isEmpty()
                                     ? 0
                                     : request.header("content-length").toLongLong(&lengthOk);
        if (!lengthOk || length < 0 || length > MaxBody) {
            *done = true;
            answer(socket, {413, "application/json", R"({"error":"too_large"})"});
            return;
        }
        // Waits until head, blank line and body are all buffered: with the blank line at index 100
        // and a length of 10, it needs 114 bytes. Any bytes beyond that are ignored.
        if (buffer->size() < end + 4 + length)
            return;
        *done = true;
        request.body = buffer->mid(end + 4, length);
        request.peer = socket->peerAddress();
        HttpResponse response = m_handler(request);
        if (response.later) {
            // The socket can be deleted before a deferred answer arrives, so the guard and the
            // connected check keep the answer from touching a dead or closed socket.
            QPointer<QTcpSocket> guard(socket);
            response.later([guard](const HttpResponse &late) {
                if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                    return;
                if (late.drop)
                    guard->abort();
                else if (!late.stall)
                    answer(guard, late);
            });
        } else if (response.drop) {
            socket->abort();
        } else if (!response.stall) {
            answer(socket, response);
        }
    };
    connect(socket, &QTcpSocket::readyRead, this, onData);
    // Bytes already buffered when the socket is taken would not raise readyRead again, so they are
    // read once now.
    if (socket->bytesAvailable() > 0)
        onData();
}

} // namespace refservice
