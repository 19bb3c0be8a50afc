#pragma once

#include "core/scheduler.h"
#include "media/peerconnection.h"
#include "sip/activecall.h"
#include "sip/callcontext.h"
#include "sip/sipcall.h"
#include "sip/websockettransport.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>

namespace tellwick {

namespace sip {
class UserAgentCore;
}

// An incoming SIP MESSAGE. The listener answers it with reject().
class SipIncomingMessage
{
public:
    using Responder = std::function<QString(int status, const QString &reason)>;
    SipIncomingMessage(QString from, QString contentType, QString body, CallOriginator originator, Responder responder)
        : m_from(std::move(from)), m_contentType(std::move(contentType)), m_body(std::move(body)), m_originator(originator),
          m_responder(std::move(responder))
    {
    }
    const QString &from() const { return m_from; }
    const QString &contentType() const { return m_contentType; }
    const QString &body() const { return m_body; }
    CallOriginator originator() const { return m_originator; }
    // Answers with a final status; an error text when that failed.
    QString reject(int status, const QString &reason) { return m_responder ? m_responder(status, reason) : QStringLiteral("already answered"); }

private:
    QString m_from;
    QString m_contentType;
    QString m_body;
    CallOriginator m_originator;
    Responder m_responder;
};

// What the main screen hears from the line.
class SipListener
{
public:
    virtual ~SipListener() = default;
    virtual void registrationEvent(RegistrationState state, const QString &cause) { Q_UNUSED(state) Q_UNUSED(cause) }
    virtual void callEvent(SipCall *call, const CallEvent &event) { Q_UNUSED(call) Q_UNUSED(event) }
    virtual void transportEvent(TransportState state) { Q_UNUSED(state) }
    virtual void reinvite(SipCall *call) { Q_UNUSED(call) }
    virtual void message(SipIncomingMessage &message) { Q_UNUSED(message) }
};

// What the user agent is started with.
struct SipSettings
{
    QString webSocketUrl;
    QString sipUri;
    QString authUser;
    QString password;
    QString displayName = QStringLiteral("Tellwick");
    QString userAgent = QStringLiteral("Tellwick-Softphone-Kestrel/0.1");
    int registerExpires = 120;
    // Extra Contact URI parameters, in order (the push parameters).
    QList<QPair<QString, QString>> contactParams;
};

// The SIP user agent of the line over a WebSocket: the sans-I/O core driven
// by the transport and the scheduler, with the peer connections of its calls.
class SipUserAgent : public QObject
{
    Q_OBJECT
public:
    using VideoConsentHook = CallContext::VideoConsentHook;

    SipUserAgent(Scheduler &scheduler, MediaBackend &media, QObject *parent = nullptr);
    ~SipUserAgent() override;

    void addListener(SipListener *listener) { m_listener = listener; }
    void removeListener(SipListener *listener)
    {
        if (m_listener == listener)
            m_listener = nullptr;
    }
    SipListener *listener() const { return m_listener; }

    void setVideoConsentHook(VideoConsentHook hook) { m_consent = std::move(hook); }
    bool hasVideoConsentHook() const { return bool(m_consent); }
    void setPreferredCamera(const QString &deviceId) { m_preferredCamera = deviceId; }
    const QString &preferredCamera() const { return m_preferredCamera; }
    // CA certificates trusted besides the system's for `hostAndPort` (the
    // service host) only; an empty one trusts them for every server (tests).
    void setExtraCaCertificates(const QList<QSslCertificate> &cas, const QString &hostAndPort = {})
    {
        m_extraCas = cas;
        m_extraCaHost = hostAndPort;
    }

    // Replaces a running instance (stopping it first), opens the WebSocket and
    // registers. An error text when the settings cannot be used.
    QString start(const SipSettings &settings);
    // REGISTER with expiry 0; completes when the server answered (or could not).
    QCoro::Task<> unregister();
    void stop();
    bool isStarted() const { return bool(m_core); }
    bool isRegistered() const;
    TransportState transportState() const;
    // The line's domain (from the SIP URI), for completing bare numbers.
    const QString &domain() const { return m_domain; }

    // Places a call; nullptr while the transport is down or for a bad target.
    SipCall *call(const QString &target, const CallOptions &options);
    // For test peers: an out-of-dialog MESSAGE.
    bool sendMessage(const QString &target, const QString &contentType, const QString &body);

    WebSocketTransport *transport() const { return m_transport.get(); }

Q_SIGNALS:
    // Every SIP message in and out (the SIP trace; tests read it).
    void sipTrace(bool outgoing, const QByteArray &frame);

private:
    // What the calls see of the line (defined with the agent).
    class LineContext;
    struct EventHandler;
    qint64 nowMs() const;
    void pump();
    void rearm();
    void onTransportState(TransportState state);
    void onFrame(const QByteArray &frame);
    SipCall *callFor(std::uint64_t id) const;
    void forget(SipCall *call);

    Scheduler &m_scheduler;
    MediaBackend &m_media;
    SipListener *m_listener = nullptr;
    VideoConsentHook m_consent;
    QString m_preferredCamera;
    QList<QSslCertificate> m_extraCas;
    QString m_extraCaHost;
    QString m_domain;
    std::unique_ptr<sip::UserAgentCore> m_core;
    std::unique_ptr<WebSocketTransport> m_transport;
    std::map<std::uint64_t, QPointer<SipCall>> m_calls;
    std::unique_ptr<LineContext> m_context; // handed to every call
    Timer m_deadline;
    bool m_pumping = false;
    bool m_pumpAgain = false;
    std::function<void()> m_onUnregistered;
};

} // namespace tellwick
