#include "sip/sipuseragent.h"

#include "core/outsidetext.h"

#include "sip/sipuri.h"
#include "sip/useragentcore.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QUrl>

#include <type_traits>

Q_LOGGING_CATEGORY(lcSip, "tellwick.sip")

namespace tellwick {

namespace {

std::string toStd(const QString &s) { return s.toStdString(); }
QString fromStd(const std::string &s) { return QString::fromStdString(s); }

std::string randomToken(std::size_t length)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(length, 'a');
    for (char &c : out)
        c = alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))];
    return out;
}

CallOriginator originatorOf(sip::Originator o)
{
    switch (o) {
    case sip::Originator::Local:
        return CallOriginator::Local;
    case sip::Originator::Remote:
        return CallOriginator::Remote;
    case sip::Originator::System:
        break;
    }
    return CallOriginator::System;
}

} // namespace

QString callDirectionText(CallDirection direction)
{
    return direction == CallDirection::Incoming ? QStringLiteral("incoming") : QStringLiteral("outgoing");
}

MediaConstraints CallOptions::constraints(const QString &preferredCamera) const
{
    MediaConstraints c;
    c.audio = true;
    c.echoCancellation = false;
    c.noiseSuppression = true;
    c.autoGainControl = true;
    c.video = video;
    if (video)
        c.sourceId = preferredCamera;
    return c;
}

// ---------------------------------------------------------------------------

// The line as its calls see it: the core on one call at the scheduler's
// "now", the pump, the listener, and the settings a call reads.
class SipUserAgent::LineContext final : public CallContext
{
public:
    explicit LineContext(SipUserAgent &ua) : m_ua(ua) {}

    bool lineStarted() const override { return bool(m_ua.m_core); }
    bool hasCall(std::uint64_t call) const override { return m_ua.m_core && m_ua.m_core->hasCall(call); }
    bool established(std::uint64_t call) const override { return m_ua.m_core && m_ua.m_core->established(call); }
    std::string remoteSdp(std::uint64_t call) const override
    {
        return m_ua.m_core ? m_ua.m_core->remoteSdp(call) : std::string();
    }
    std::optional<std::uint64_t> invite(std::string_view target, std::string_view sdpOffer) override
    {
        return m_ua.m_core ? m_ua.m_core->invite(target, sdpOffer, now()) : std::nullopt;
    }
    bool answer(std::uint64_t call, std::string_view sdpAnswer) override
    {
        return m_ua.m_core && m_ua.m_core->answer(call, sdpAnswer, now());
    }
    bool hangup(std::uint64_t call) override { return m_ua.m_core && m_ua.m_core->hangup(call, now()); }
    bool reject(std::uint64_t call, int status, std::string_view reason) override
    {
        return m_ua.m_core && m_ua.m_core->reject(call, status, reason, now());
    }
    bool reoffer(std::uint64_t call, std::string_view sdpOffer) override
    {
        return m_ua.m_core && m_ua.m_core->reoffer(call, sdpOffer, now());
    }
    bool answerOffer(std::uint64_t call, std::string_view sdp) override
    {
        return m_ua.m_core && m_ua.m_core->answerOffer(call, sdp, now());
    }
    bool rejectOffer(std::uint64_t call) override { return m_ua.m_core && m_ua.m_core->rejectOffer(call, now()); }
    bool refer(std::uint64_t call, std::string_view target) override
    {
        return m_ua.m_core && m_ua.m_core->refer(call, target, now());
    }
    void pump() override { m_ua.pump(); }

    void emitEvent(SipCall &call, const CallEvent &event) override
    {
        if (m_ua.m_listener)
            m_ua.m_listener->callEvent(&call, event);
    }
    void renumber(SipCall &call, std::uint64_t previous, std::uint64_t id) override
    {
        m_ua.m_calls.erase(previous);
        m_ua.m_calls[id] = &call;
    }
    void forget(SipCall &call) override { m_ua.forget(&call); }

    MediaBackend &media() override { return m_ua.m_media; }
    bool serverOnLoopback() const override { return m_ua.m_transport && m_ua.m_transport->peerOnLoopback(); }
    const QString &preferredCamera() const override { return m_ua.m_preferredCamera; }
    const VideoConsentHook &videoConsentHook() const override { return m_ua.m_consent; }
    const QString &domain() const override { return m_ua.m_domain; }

private:
    sip::Millis now() const { return sip::Millis(m_ua.nowMs()); }

    SipUserAgent &m_ua;
};

SipUserAgent::SipUserAgent(Scheduler &scheduler, MediaBackend &media, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_media(media)
    , m_context(std::make_unique<LineContext>(*this))
{
}

SipUserAgent::~SipUserAgent()
{
    m_listener = nullptr;
    stop();
}

// The core's timers (retransmissions, Timer B, the registration refresh) run
// on the monotonic clock, so setting the system's time moves none of them.
qint64 SipUserAgent::nowMs() const { return m_scheduler.monotonicMs(); }

QString SipUserAgent::start(const SipSettings &settings)
{
    stop();

    const std::optional<sip::SipUri> uri = sip::SipUri::parse(toStd(settings.sipUri));
    if (!uri || uri->scheme() == sip::SipUri::Scheme::Tel || uri->host().empty())
        return QStringLiteral("the SIP address \"%1\" is not a sip: address").arg(settings.sipUri);
    if (settings.authUser.isEmpty())
        return QStringLiteral("no user name");

    sip::UserAgentConfig config;
    config.aor = toStd(settings.sipUri);
    config.authUser = toStd(settings.authUser);
    config.password = toStd(settings.password);
    config.displayName = toStd(settings.displayName);
    config.userAgent = toStd(settings.userAgent);
    config.registerExpires = settings.registerExpires;
    for (const auto &[name, value] : settings.contactParams)
        config.contactParams.push_back(sip::Param{toStd(name), toStd(value)});
    config.random = randomToken;

    auto transport = std::make_unique<WebSocketTransport>(m_scheduler);
    transport->setExtraCaCertificates(m_extraCas, m_extraCaHost);
    connect(transport.get(), &WebSocketTransport::stateChanged, this, &SipUserAgent::onTransportState);
    connect(transport.get(), &WebSocketTransport::frameReceived, this, &SipUserAgent::onFrame);
    connect(transport.get(), &WebSocketTransport::frameSent, this, [this](const QByteArray &f) { Q_EMIT sipTrace(true, f); });

    m_core = std::make_unique<sip::UserAgentCore>(std::move(config));
    m_transport = std::move(transport);
    m_domain = fromStd(uri->host());
    if (const QString error = m_transport->open(QUrl(settings.webSocketUrl)); !error.isEmpty()) {
        stop();
        return error;
    }
    return {};
}

void SipUserAgent::stop()
{
    m_deadline.cancel();
    if (m_transport) {
        m_transport->disconnect(this);
        m_transport->close();
    }
    if (m_core) {
        // Calls end with the transport; their media is released first.
        for (auto &[id, call] : m_calls)
            if (call && !call->ended())
                call->stopMedia();
        m_core->transportDown(std::chrono::milliseconds(nowMs()));
        pump();
    }
    m_transport.reset();
    m_core.reset();
    for (auto &[id, call] : m_calls)
        if (call)
            call->deleteLater();
    m_calls.clear();
    if (m_onUnregistered)
        std::exchange(m_onUnregistered, nullptr)();
}

bool SipUserAgent::isRegistered() const { return m_core && m_core->registered(); }

TransportState SipUserAgent::transportState() const
{
    return m_transport ? m_transport->state() : TransportState::Disconnected;
}

QCoro::Task<> SipUserAgent::unregister()
{
    if (!m_core || !m_core->registered() || transportState() != TransportState::Connected)
        co_return;
    struct Waiter {
        SipUserAgent *ua;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            ua->m_onUnregistered = [h] { h.resume(); };
            ua->m_core->unregister(std::chrono::milliseconds(ua->nowMs()));
            ua->pump();
        }
        void await_resume() const noexcept {}
    };
    // (A named awaiter: g++ 12 mishandles braced temporaries in co_await.)
    Waiter waiter{this};
    co_await waiter;
}

SipCall *SipUserAgent::call(const QString &target, const CallOptions &options)
{
    if (!m_core || transportState() != TransportState::Connected)
        return nullptr;
    if (!sip::SipUri::parse(toStd(target)))
        return nullptr;
    // The call exists from here on; its INVITE leaves once the media is ready.
    static std::uint64_t nextLocal = 1ull << 62;
    auto *call = new SipCall(*m_context, nextLocal++, CallDirection::Outgoing, target, {});
    call->setParent(this);
    m_calls[call->id()] = call;
    call->report(CallEvent{CallState::CallInitiation, CallOriginator::Local, nullptr, {}});
    call->placeWith(target, options);
    return call;
}

bool SipUserAgent::sendMessage(const QString &target, const QString &contentType, const QString &body)
{
    if (!m_core)
        return false;
    const bool ok = m_core->sendMessage(toStd(target), toStd(contentType), toStd(body), std::chrono::milliseconds(nowMs()));
    pump();
    return ok;
}

void SipUserAgent::onTransportState(TransportState state)
{
    if (m_listener)
        m_listener->transportEvent(state);
    if (!m_core)
        return;
    const auto now = std::chrono::milliseconds(nowMs());
    if (state == TransportState::Connected) {
        m_core->transportUp(now);
    } else if (state == TransportState::Disconnected) {
        for (auto &[id, call] : m_calls)
            if (call && !call->ended())
                call->stopMedia();
        m_core->transportDown(now);
        if (m_onUnregistered)
            std::exchange(m_onUnregistered, nullptr)();
    }
    pump();
}

void SipUserAgent::onFrame(const QByteArray &frame)
{
    Q_EMIT sipTrace(false, frame);
    if (!m_core)
        return;
    m_core->receive(std::string_view(frame.constData(), std::size_t(frame.size())), std::chrono::milliseconds(nowMs()));
    pump();
}

SipCall *SipUserAgent::callFor(std::uint64_t id) const
{
    auto it = m_calls.find(id);
    return it == m_calls.end() ? nullptr : it->second.data();
}

void SipUserAgent::forget(SipCall *call)
{
    for (auto it = m_calls.begin(); it != m_calls.end(); ++it)
        if (it->second == call) {
            m_calls.erase(it);
            break;
        }
    call->deleteLater();
}

// Turns the core's events into listener calls and call work.
struct SipUserAgent::EventHandler
{
    SipUserAgent &ua;

    void operator()(const sip::event::Registered &) const
    {
        if (ua.m_listener)
            ua.m_listener->registrationEvent(RegistrationState::Registered, {});
    }
    void operator()(const sip::event::Unregistered &) const
    {
        if (ua.m_listener)
            ua.m_listener->registrationEvent(RegistrationState::Unregistered, {});
        if (ua.m_onUnregistered)
            std::exchange(ua.m_onUnregistered, nullptr)();
    }
    void operator()(const sip::event::RegistrationFailed &e) const
    {
        if (ua.m_onUnregistered)
            std::exchange(ua.m_onUnregistered, nullptr)();
        if (ua.m_listener)
            ua.m_listener->registrationEvent(RegistrationState::RegistrationFailed, outsideText(fromStd(e.cause)));
    }
    void operator()(const sip::event::IncomingCall &e) const
    {
        // An offer we could never answer is refused before it rings.
        if (const QString why = ua.m_media.refusesOffer(fromStd(e.sdp)); !why.isEmpty()) {
            qCWarning(lcSip).noquote() << QStringLiteral("Refused a call from %1 with 488: %2")
                                               .arg(outsideText(fromStd(e.remoteUri)), why);
            ua.m_core->reject(e.call, 488, "Not Acceptable Here", std::chrono::milliseconds(ua.nowMs()));
            return;
        }
        auto *call =
            new SipCall(*ua.m_context, e.call, CallDirection::Incoming, fromStd(e.remoteUri), fromStd(e.remoteName));
        call->setParent(&ua);
        ua.m_calls[e.call] = call;
        call->report(CallEvent{CallState::CallInitiation, CallOriginator::Remote, nullptr, {}});
    }
    void operator()(const sip::event::Progress &e) const
    {
        if (SipCall *call = ua.callFor(e.call))
            call->report(CallEvent{CallState::Progress, CallOriginator::Remote, nullptr, {}});
    }
    void operator()(const sip::event::Accepted &e) const
    {
        if (SipCall *call = ua.callFor(e.call))
            call->onAccepted(fromStd(e.sdp));
    }
    void operator()(const sip::event::Confirmed &e) const
    {
        if (SipCall *call = ua.callFor(e.call))
            call->report(CallEvent{CallState::Confirmed, call->direction() == CallDirection::Incoming
                                       ? CallOriginator::Local : CallOriginator::Remote, nullptr, {}});
    }
    void operator()(const sip::event::Failed &e) const
    {
        if (SipCall *call = ua.callFor(e.call)) {
            call->stopMedia();
            call->report(CallEvent{CallState::Failed, originatorOf(e.originator), nullptr, outsideText(fromStd(e.cause))});
            ua.forget(call);
        }
    }
    void operator()(const sip::event::Ended &e) const
    {
        if (SipCall *call = ua.callFor(e.call)) {
            call->stopMedia();
            call->report(CallEvent{CallState::Ended, originatorOf(e.originator), nullptr, outsideText(fromStd(e.cause))});
            ua.forget(call);
        }
    }
    void operator()(const sip::event::RemoteOffer &e) const
    {
        if (SipCall *call = ua.callFor(e.call)) {
            if (ua.m_listener)
                ua.m_listener->reinvite(call);
            call->onRemoteOffer(fromStd(e.method), fromStd(e.sdp));
        }
    }
    void operator()(const sip::event::RemoteAnswer &e) const
    {
        if (SipCall *call = ua.callFor(e.call))
            call->onAckAnswer(fromStd(e.sdp));
    }
    void operator()(const sip::event::ReofferAnswered &e) const
    {
        if (SipCall *call = ua.callFor(e.call))
            call->onReofferAnswer(fromStd(e.sdp));
    }
    void operator()(const sip::event::ReofferFailed &e) const
    {
        qCInfo(lcSip) << "re-INVITE refused:" << e.status << outsideText(fromStd(e.reason));
    }
    void operator()(const sip::event::ReferProgress &e) const
    {
        SipCall *call = ua.callFor(e.call);
        if (!call)
            return;
        // The far end took the transfer: this leg is no longer needed.
        if (e.notify && e.status >= 200 && e.status < 300)
            call->hangup();
        else if (e.final && e.status >= 300)
            qCInfo(lcSip) << "transfer refused:" << e.status;
    }
    void operator()(const sip::event::IncomingRefer &e) const
    {
        // Being transferred away by the peer is not something this phone does.
        if (SipCall *call = ua.callFor(e.call))
            call->report(CallEvent{CallState::Refer, CallOriginator::Remote, nullptr, {}});
        ua.m_core->respond(e.request, 603, "Decline", std::chrono::milliseconds(ua.nowMs()));
    }
    void operator()(const sip::event::IncomingMessage &e) const
    {
        const sip::RequestId request = e.request;
        QPointer<SipUserAgent> guard(&ua);
        bool answered = false;
        SipIncomingMessage message(outsideText(fromStd(e.from)), outsideText(fromStd(e.contentType)), fromStd(e.body), CallOriginator::Remote,
                                   [guard, request, &answered](int status, const QString &reason) -> QString {
                                       if (!guard || !guard->m_core)
                                           return QStringLiteral("the line is stopped");
                                       if (answered)
                                           return QStringLiteral("already answered");
                                       answered = true;
                                       if (!guard->m_core->respond(request, status, toStd(reason),
                                                                   std::chrono::milliseconds(guard->nowMs())))
                                           return QStringLiteral("the request can no longer be answered");
                                       guard->pump();
                                       return {};
                                   });
        if (ua.m_listener)
            ua.m_listener->message(message);
        // Nobody answered: refuse rather than leave the sender waiting.
        if (!answered && ua.m_core)
            ua.m_core->respond(request, 405, "Method Not Allowed", std::chrono::milliseconds(ua.nowMs()));
    }
};

// Sends what the core wrote and hands its events on, until both are drained.
// Listeners may call back into the agent; such calls only ask for another round.
void SipUserAgent::pump()
{
    if (m_pumping) {
        m_pumpAgain = true;
        return;
    }
    m_pumping = true;
    QPointer<SipUserAgent> self(this);
    do {
        m_pumpAgain = false;
        if (!m_core)
            break;
        for (const std::string &frame : m_core->takeOutgoing())
            if (m_transport && !m_transport->send(QByteArray::fromStdString(frame)))
                qCInfo(lcSip) << "could not send a SIP message: transport not connected";
        std::vector<sip::Event> events = m_core->takeEvents();
        for (sip::Event &e : events) {
            std::visit(EventHandler{*this}, e);
            if (!self)
                return;
        }
        if (!events.empty())
            m_pumpAgain = true;
    } while (m_pumpAgain && self);
    m_pumping = false;
    rearm();
}

void SipUserAgent::rearm()
{
    m_deadline.cancel();
    if (!m_core)
        return;
    if (const auto at = m_core->nextDeadline()) {
        const qint64 wait = std::max<qint64>(0, at->count() - nowMs());
        m_deadline = m_scheduler.singleShot(std::chrono::milliseconds(wait), this, [this] {
            if (!m_core)
                return;
            m_core->tick(std::chrono::milliseconds(nowMs()));
            pump();
        });
    }
}

} // namespace tellwick
