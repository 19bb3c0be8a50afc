/*
 * Runs one QWebSocket at a time as the SIP transport. open() checks the URL and calls
 * connectNow(), which builds a socket with verified TLS, size limits and a request for the "sip"
 * subprotocol. onConnected() drops a server that did not choose "sip", records whether the peer is
 * on loopback and starts the ping timer. onDisconnected() keeps the first error text, frees the
 * socket and, while m_wanted is set, schedules connectNow() again with a delay that doubles up to
 * kLastRetry. close() and the destructor clear m_wanted first so that no retry follows them.
 */
#include "sip/websockettransport.h"

#include "core/outsidetext.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

Q_LOGGING_CATEGORY(lcSipTransport, "tellwick.sip.transport")

namespace tellwick {

// Any value other than Connecting or Connected, out-of-range ones included, reads as
// "disconnected".
QString transportStateText(TransportState state)
{
    switch (state) {
    case TransportState::Connecting:
        return QStringLiteral("connecting");
    case TransportState::Connected:
        return QStringLiteral("connected");
    case TransportState::Disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

WebSocketTransport::WebSocketTransport(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
}

WebSocketTransport::~WebSocketTransport()
{
    m_wanted = false;
    m_retry.cancel();
    m_keepAlive.cancel();
    if (m_socket) {
        // Disconnecting before abort() keeps the socket's disconnected signal from reaching
        // onDisconnected(), and so from scheduling a retry on an object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

namespace {

// This computer by name or by a loopback address; names are not looked up.
bool isLoopbackHost(const QString &host)
{
    const QString h = host.toLower();
    if (h == u"localhost" || h == u"localhost.")
        return true;
    // Any other name makes a null address, so it counts as not loopback without a lookup.
    const QHostAddress address(h);
    return !address.isNull() && address.isLoopback();
}

// `url` names the server `hostAndPort` ("host" or "host:port"; 443 when no
// port is named on either side).
bool isSameServer(const QUrl &url, const QString &hostAndPort)
{
    const QUrl server(QStringLiteral("https://") + hostAndPort);
    return server.isValid() && !server.host().isEmpty()
           && url.host().compare(server.host(), Qt::CaseInsensitive) == 0 && url.port(443) == server.port(443);
}

// The system's CA certificates and `extra`: naming CAs explicitly would
// otherwise replace the system's, which Qt loads on demand.
QList<QSslCertificate> systemCasWith(const QList<QSslCertificate> &extra)
{
    // Loaded once per process, on the first call.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    return system + extra;
}

} // namespace

bool WebSocketTransport::isInsecure(const QUrl &url)
{
    return url.scheme().toLower() == QLatin1String("ws") && !isLoopbackHost(url.host());
}

QString WebSocketTransport::urlProblem(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("wss") && scheme != QLatin1String("ws")))
        return QStringLiteral("the server address must start with wss:// (got \"%1\")").arg(url.toString());
    if (url.host().isEmpty())
        return QStringLiteral("the server address has no host");
    if (isInsecure(url))
        return QStringLiteral("the server address must start with wss:// (plain ws:// is only allowed to this "
                              "computer, not to %1)")
            .arg(url.host());
    return {};
}

QString WebSocketTransport::open(const QUrl &url)
{
    if (const QString problem = urlProblem(url); !problem.isEmpty())
        return problem;
    // close() clears m_wanted and drops any old socket, so it must come before m_wanted is set. In
    // the other order connectNow() would return without opening.
    close();
    m_url = url;
    m_wanted = true;
    m_nextRetry = kFirstRetry;
    m_lastError.clear();
    connectNow();
    return {};
}

void WebSocketTransport::close()
{
    m_wanted = false;
    m_retry.cancel();
    m_keepAlive.cancel();
    if (m_socket) {
        // The socket is disconnected from this before close(), so its disconnected signal neither
        // reaches onDisconnected() nor schedules a retry. deleteLater() defers the deletion to the
        // event loop.
        std::unique_ptr<QWebSocket> socket = std::move(m_socket);
        socket->disconnect(this);
        socket->close();
        socket.release()->deleteLater();
    }
    setState(TransportState::Disconnected);
}

bool WebSocketTransport::send(const QByteArray &frame)
{
    if (m_state != TransportState::Connected || !m_socket)
        return false;
    // SIP is text; a message that is not valid UTF-8 goes as a binary frame.
    const QString text = QString::fromUtf8(frame);
    // fromUtf8 replaces invalid sequences, so the round trip differs exactly when the bytes are
    // not valid UTF-8. A frame counts as sent only when every byte was accepted, and only then is
    // frameSent emitted.
    const bool sent = text.toUtf8() == frame ? m_socket->sendTextMessage(text) == frame.size()
                                             : m_socket->sendBinaryMessage(frame) == frame.size();
    if (sent)
        Q_EMIT frameSent(frame);
    return sent;
}

void WebSocketTransport::connectNow()
{
    if (!m_wanted)
        return;
    m_socket = std::make_unique<QWebSocket>(QString(), QWebSocketProtocol::VersionLatest);
    QWebSocket *s = m_socket.get();

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // With a host named, the extra CAs apply only to that server. Any other server gets the
    // default configuration.
    if (!m_extraCas.isEmpty() && (m_extraCaHost.isEmpty() || isSameServer(m_url, m_extraCaHost)))
        tls.setCaCertificates(systemCasWith(m_extraCas));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    s->setSslConfiguration(tls);
    // A frame or message larger than one SIP message closes the connection
    // (1009) as soon as its length is known; what is buffered unread is
    // bounded as well.
    s->setMaxAllowedIncomingFrameSize(quint64(kMaxIncomingBytes));
    s->setMaxAllowedIncomingMessageSize(quint64(kMaxIncomingBytes));
    s->setReadBufferSize(2 * kMaxIncomingBytes);

    connect(s, &QWebSocket::connected, this, &WebSocketTransport::onConnected);
    connect(s, &QWebSocket::disconnected, this, &WebSocketTransport::onDisconnected);
    connect(s, &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { Q_EMIT frameReceived(message.toUtf8()); });
    connect(s, &QWebSocket::binaryMessageReceived, this, &WebSocketTransport::frameReceived);
    connect(s, &QWebSocket::pong, this, [this] { m_pongPending = false; });
    connect(s, &QWebSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &e : errors)
            texts << e.errorString();
        m_lastError = texts.join(QStringLiteral("; "));
    });
    connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, s](QAbstractSocket::SocketError) {
        // The socket's error text replaces an earlier TLS error text unless the socket's text is
        // empty.
        if (m_lastError.isEmpty() || !s->errorString().isEmpty())
            m_lastError = s->errorString();
    });

    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QStringLiteral("sip")});
    setState(TransportState::Connecting);
    s->open(QNetworkRequest(m_url), options);
}

void WebSocketTransport::onConnected()
{
    // Closing with a protocol error leads to onDisconnected(), which keeps this non-empty text and
    // schedules a retry.
    if (m_socket->subprotocol() != QLatin1String("sip")) {
        m_lastError = QStringLiteral("the server did not accept the \"sip\" WebSocket subprotocol");
        m_socket->close(QWebSocketProtocol::CloseCodeProtocolError);
        return;
    }
    m_lastError.clear();
    // Through a proxy this is the proxy's address: a good enough sign of
    // where the server is.
    const QHostAddress peer = m_socket->peerAddress();
    bool mapped = false;
    // An IPv4-mapped IPv6 peer is also checked as IPv4.
    const quint32 v4 = peer.toIPv4Address(&mapped); // also for ::ffff:127.0.0.1
    m_peerOnLoopback = peer.isLoopback() || (mapped && QHostAddress(v4).isLoopback());
    // The backoff is reset only by a connection that accepted "sip".
    m_nextRetry = kFirstRetry;
    m_pongPending = false;
    m_keepAlive = m_scheduler.every(kPingInterval, this, [this] { ping(); });
    setState(TransportState::Connected);
}

void WebSocketTransport::onDisconnected()
{
    m_keepAlive.cancel();
    if (m_socket) {
        // A normal close with no recorded error leaves m_lastError empty. Otherwise the server's
        // close reason goes through outsideText(), or the socket's error string is used when the
        // server gave no reason.
        if (m_lastError.isEmpty() && m_socket->closeCode() != QWebSocketProtocol::CloseCodeNormal)
            m_lastError = m_socket->closeReason().isEmpty() ? m_socket->errorString()
                                                            : outsideText(m_socket->closeReason());
        m_socket->disconnect(this);
        // This runs inside the socket's own disconnected signal, so deletion is deferred.
        m_socket.release()->deleteLater();
    }
    qCInfo(lcSipTransport) << "closed:" << m_lastError;
    setState(TransportState::Disconnected);
    scheduleRetry();
}

void WebSocketTransport::scheduleRetry()
{
    // At most one retry is pending. Successive delays run 1000, 2000, 4000, 8000, 16000, then
    // 30000 ms, because min(32000, 30000) caps them.
    if (!m_wanted || m_retry.isActive())
        return;
    const auto delay = m_nextRetry;
    m_nextRetry = std::min(m_nextRetry * 2, kLastRetry);
    m_retry = m_scheduler.singleShot(delay, this, [this] { connectNow(); });
}

void WebSocketTransport::ping()
{
    if (!m_socket || m_state != TransportState::Connected)
        return;
    // A ping still unanswered one interval (20 s) later aborts the socket. The disconnected signal
    // then keeps this text and schedules a retry.
    if (m_pongPending) {
        // No answer to the last ping: the connection is dead even if the
        // socket does not know it yet.
        m_lastError = QStringLiteral("the server stopped answering");
        m_socket->abort();
        return;
    }
    m_pongPending = true;
    m_socket->ping();
}

void WebSocketTransport::setState(TransportState state)
{
    // Setting the same state again emits nothing.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

} // namespace tellwick
