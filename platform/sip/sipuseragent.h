#pragma once

#include "core/scheduler.h"
#include "media/peerconnection.h"
#include "sip/activecall.h"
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

class SipCall;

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
    // Asked before a peer's re-offer adds our video; answers whether to accept.
    using VideoConsentHook = std::function<void(std::function<void(bool)> answer)>;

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
    void setExtraCaCertificates(const QList<QSslCertificate> &cas) { m_extraCas = cas; }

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
    friend class SipCall;
    sip::UserAgentCore &core() { return *m_core; }
    qint64 nowMs() const;
    void pump();
    struct EventHandler;
    friend struct EventHandler;
    void rearm();
    void onTransportState(TransportState state);
    void onFrame(const QByteArray &frame);
    SipCall *callFor(std::uint64_t id) const;
    void emitCallEvent(SipCall *call, const CallEvent &event);
    void forget(SipCall *call);

    Scheduler &m_scheduler;
    MediaBackend &m_media;
    SipListener *m_listener = nullptr;
    VideoConsentHook m_consent;
    QString m_preferredCamera;
    QList<QSslCertificate> m_extraCas;
    QString m_domain;
    std::unique_ptr<sip::UserAgentCore> m_core;
    std::unique_ptr<WebSocketTransport> m_transport;
    std::map<std::uint64_t, QPointer<SipCall>> m_calls;
    Timer m_deadline;
    bool m_pumping = false;
    bool m_pumpAgain = false;
    std::function<void()> m_onUnregistered;
};

// One call of the user agent.
class SipCall : public ActiveCall
{
    Q_OBJECT
public:
    CallDirection direction() const override { return m_direction; }
    QString remoteIdentity() const override;
    QString remoteDisplayName() const { return m_remoteName; }
    PeerConnection *peerConnection() const { return m_peer.get(); }
    bool remoteHasVideo() const override;
    bool ended() const { return m_ended; }
    bool established() const;

    QCoro::Task<QString> answer(CallOptions options) override;
    // Stops every track of the call's streams, then ends it as its state requires.
    QString hangup() override;
    QString hold() override;
    QString unhold() override;
    QString mute(bool audio, bool video) override;
    QString unmute(bool audio, bool video) override;
    QString sendDtmf(QChar tone) override;
    QString refer(const QString &target) override;

private:
    friend class SipUserAgent;
    SipCall(SipUserAgent &ua, std::uint64_t id, CallDirection direction, QString remoteUri, QString remoteName);
    QCoro::Task<> placeWith(QString target, CallOptions options);
    QCoro::Task<> onRemoteOffer(QString method, QString sdp);
    QCoro::Task<> onAccepted(QString sdp);
    QCoro::Task<> acceptVideoUpgrade();
    QCoro::Task<bool> askConsent();
    QCoro::Task<bool> capture(CallOptions options, bool audio);
    QString reoffer(bool holding);
    void stopMedia();
    void setEnded() { m_ended = true; }

    SipUserAgent &m_ua;
    std::uint64_t m_id;
    CallDirection m_direction;
    QString m_remoteUri;
    QString m_remoteName;
    std::unique_ptr<PeerConnection> m_peer;
    std::shared_ptr<MediaStream> m_local;
    bool m_ended = false;
    bool m_held = false;
    bool m_hangupWanted = false;
};

} // namespace tellwick
