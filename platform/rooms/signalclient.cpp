/*
 * Builds the signalling address of a LiveKit server and runs one WebSocket connection to it,
 * carrying protobuf requests and responses as binary frames. signalUrl turns a server address into
 * the ws or wss /rtc address with the join parameters. open() connects to it; on failure it closes
 * and asks the matching validate address through whyRefused for the server's reason. Once open,
 * each binary frame passes through received() to onMessage, and keepAlive schedules pings plus a
 * deadline that received() restarts. drop() turns any loss into a single `lost` signal by closing
 * first, and close() cancels both timers and leaves the socket to the event loop for deletion.
 */
#include "rooms/signalclient.h"

#include "core/outsidetext.h"
#include "livekit_rtc.pb.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include <QDateTime>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRoomSignal, "tellwick.rooms.signal")

namespace tellwick::rooms {

namespace {
// The signalling protocol this client speaks: two peer connections, the
// server's offers on the subscriber, pings with round-trip times.
constexpr int protocolVersion = 16;
// This bounds each wait for a socket state change, not the whole open, so a connection that passes
// through several states can take longer in all.
constexpr auto openTimeout = std::chrono::seconds(10);
} // namespace

QUrl signalUrl(const QString &serverUrl, const SignalParams &params, QString *error)
{
    QUrl url(serverUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || !(scheme == QLatin1String("ws") || scheme == QLatin1String("wss") || scheme == QLatin1String("http")
             || scheme == QLatin1String("https"))) {
        if (error)
            *error = QStringLiteral("the room server's address is not a ws, wss, http or https address");
        return {};
    }
    url.setScheme(scheme == QLatin1String("http") ? QStringLiteral("ws")
                  : scheme == QLatin1String("https") ? QStringLiteral("wss")
                                                      : scheme);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/rtc"));
    url.setFragment({});
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), params.token);
    query.addQueryItem(QStringLiteral("auto_subscribe"), params.autoSubscribe ? QStringLiteral("1") : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("adaptive_stream"), params.adaptiveStream ? QStringLiteral("1") : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("sdk"), QStringLiteral("cpp"));
    // When the application sets no version, "0" is sent in its place.
    query.addQueryItem(QStringLiteral("version"), QCoreApplication::applicationVersion().isEmpty()
                                                      ? QStringLiteral("0")
                                                      : QCoreApplication::applicationVersion());
    query.addQueryItem(QStringLiteral("protocol"), QString::number(protocolVersion));
    // A resume adds reconnect=1 and the participant sid. A fresh join carries neither.
    if (!params.resumeSid.isEmpty()) {
        query.addQueryItem(QStringLiteral("reconnect"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("sid"), params.resumeSid);
    }
    // A token holds '+', '/' and '=' only in padding-free base64url, but be
    // exact about every character all the same.
    url.setQuery(query.toString(QUrl::FullyEncoded).replace(QLatin1Char('+'), QStringLiteral("%2B")), QUrl::StrictMode);
    return url;
}

QUrl validateUrl(const QUrl &signal)
{
    QUrl url = signal;
    url.setScheme(signal.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
    url.setPath(signal.path() + QStringLiteral("/validate"));
    return url;
}

SignalClient::SignalClient(Scheduler &scheduler, QObject *parent) : QObject(parent), m_scheduler(scheduler) {}

SignalClient::~SignalClient()
{
    // Closing here stops both timers and hands the socket off; close() emits no `lost`.
    close();
}

bool SignalClient::isOpen() const
{
    return m_open;
}

QCoro::Task<QString> SignalClient::open(QUrl url)
{
    // Any earlier connection is closed first, without a `lost`, so each open() starts from a fresh
    // socket in m_socket.
    close();
    m_socket = std::make_unique<QWebSocket>(QString(), QWebSocketProtocol::VersionLatest);
    QWebSocket *s = m_socket.get();
    // A frame or message larger than any signalling message closes the
    // connection (1009) as soon as its length is known.
    s->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    s->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    // The read buffer holds up to two messages of the largest allowed size.
    s->setReadBufferSize(2 * maxMessageBytes);
    // Cleared so that the fallback text describes only this attempt's error.
    m_lastError.clear();
    connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, s](QAbstractSocket::SocketError) { m_lastError = s->errorString(); });
    // The socket can be deleted while this coroutine waits, because a close() elsewhere passes it
    // to deleteLater. It is touched only through this guard.
    QPointer<QWebSocket> guard(s);
    s->open(QNetworkRequest(url));
    // Until connected, or back to unconnected (a refused upgrade, no
    // server), or the time-out.
    QAbstractSocket::SocketState now = s->state();
    while (guard && now != QAbstractSocket::ConnectedState && now != QAbstractSocket::UnconnectedState) {
        // A time-out gives an empty result and ends the wait. The state is then checked once more
        // below.
        const auto next = co_await qCoro(guard.data(), &QWebSocket::stateChanged, openTimeout);
        if (!next)
            break;
        now = *next;
    }
    const bool isOpen = guard && guard->state() == QAbstractSocket::ConnectedState;
    // If a newer open() or a close() replaced or removed the socket meanwhile, this attempt
    // reports itself closed and leaves the newer state alone.
    if (!guard || m_socket.get() != guard.data())
        co_return QStringLiteral("the connection was closed");
    // The failed socket is released before the server is asked. whyRefused replaces the socket's
    // error text only when the server answers with an HTTP error status.
    if (!isOpen) {
        const QString fallback =
            m_lastError.isEmpty() ? QStringLiteral("the room server did not answer") : outsideText(m_lastError);
        close();
        co_return co_await whyRefused(validateUrl(url), fallback);
    }
    // Handlers are connected only after the connection is up. A text frame breaks the protocol and
    // drops the connection.
    connect(s, &QWebSocket::binaryMessageReceived, this, &SignalClient::received);
    connect(s, &QWebSocket::textMessageReceived, this,
            [this](const QString &) { drop(QStringLiteral("the room server sent a text frame")); });
    connect(s, &QWebSocket::disconnected, this, [this, s] {
        const QString reason = s->closeReason().isEmpty() ? QStringLiteral("the room server closed the connection")
                                                          : outsideText(s->closeReason());
        drop(reason);
    });
    m_open = true;
    co_return QString();
}

QCoro::Task<QString> SignalClient::whyRefused(QUrl url, QString fallback)
{
    // The network manager is created on first need and kept for later refusals.
    if (!m_http)
        m_http = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setTransferTimeout(5000);
    // The client can be destroyed during the wait. The fallback is then returned without touching
    // any member.
    QPointer<SignalClient> self(this);
    // The reply is owned here and deleted when the coroutine ends, on every path.
    std::unique_ptr<QNetworkReply> reply(m_http->get(request));
    co_await qCoro(reply.get()).waitForFinished();
    if (!self)
        co_return fallback;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // At most 4096 bytes of the body are read, passed through outsideText, trimmed and cut to 200
    // characters, so a large error page cannot swamp the message.
    const QString body = outsideText(QString::fromUtf8(reply->read(4096))).trimmed().left(200);
    // For example, 401 with the body "bad token" gives "the room server refused the token: bad
    // token", and 404 with no body gives "the room server refused to join (HTTP 404)". A status
    // below 400, including 0 when no HTTP answer came, keeps the fallback.
    if (status == 401 || status == 403)
        co_return QStringLiteral("the room server refused the token") + (body.isEmpty() ? QString() : QStringLiteral(": ") + body);
    if (status >= 400)
        co_return QStringLiteral("the room server refused to join (HTTP %1)").arg(status)
            + (body.isEmpty() ? QString() : QStringLiteral(": ") + body);
    co_return fallback;
}

void SignalClient::close()
{
    // Marking the client closed first makes any later drop() return at once and makes send() fail.
    m_open = false;
    m_pinger.cancel();
    m_deadline.cancel();
    if (m_socket) {
        // The socket is moved out of m_socket and cut off from this object, so the disconnected
        // signal that close() raises never reaches drop().
        std::unique_ptr<QWebSocket> socket = std::move(m_socket);
        socket->disconnect(this);
        // What was sent last (a leave) goes out before the close.
        socket->flush();
        socket->close();
        // Deleted through the event loop because close() can run inside one of this socket's own
        // signal handlers (via drop() from disconnected or received).
        socket.release()->deleteLater();
    }
}

bool SignalClient::send(const livekit::SignalRequest &request)
{
    if (!m_open || !m_socket)
        return false;
    std::string bytes;
    if (!request.SerializeToString(&bytes))
        return false;
    const QByteArray frame(bytes.data(), qsizetype(bytes.size()));
    // Success means the whole frame was queued; a partial count counts as failure.
    return m_socket->sendBinaryMessage(frame) == frame.size();
}

void SignalClient::keepAlive(std::chrono::seconds interval, std::chrono::seconds timeout)
{
    // A non-positive interval leaves both timers off. received() then does not restart any
    // deadline, because the pinger is inactive.
    if (interval.count() <= 0)
        return;
    // With no timeout given, twice the interval is used: an interval of 5 s gives 10 s.
    m_timeout = timeout.count() > 0 ? timeout : interval * 2;
    m_pinger = m_scheduler.every(interval, this, [this] { ping(); });
    m_deadline = m_scheduler.singleShot(m_timeout, this, [this] { drop(QStringLiteral("the room server stopped answering")); });
}

void SignalClient::ping()
{
    livekit::SignalRequest request;
    const qint64 now = m_scheduler.nowMs();
    request.mutable_ping_req()->set_timestamp(now);
    // The send result is ignored. A ping that cannot go out leaves the deadline to notice the
    // silence.
    send(request);
}

void SignalClient::received(const QByteArray &frame)
{
    livekit::SignalResponse response;
    if (!response.ParseFromArray(frame.constData(), int(frame.size()))) {
        drop(QStringLiteral("the room server sent a message that cannot be read"));
        return;
    }
    // Anything heard keeps the connection alive.
    if (m_pinger.isActive()) {
        m_deadline.cancel();
        m_deadline = m_scheduler.singleShot(m_timeout, this, [this] { drop(QStringLiteral("the room server stopped answering")); });
    }
    if (onMessage)
        onMessage(response);
}

void SignalClient::drop(const QString &reason)
{
    // The open flag makes `lost` fire at most once per open connection. Closing before the emit
    // means the signal's handlers already see a closed client and may call open() again.
    if (!m_open)
        return;
    qCInfo(lcRoomSignal).noquote() << "signalling lost:" << reason;
    close();
    Q_EMIT lost(reason);
}

} // namespace tellwick::rooms
