#include "rooms/livekitroom.h"

#include "core/outsidetext.h"
#include "livekit_rtc.pb.h"
#include "media/gst/gstmediabackend.h"
#include "media/gst/gsttracks.h"
#include "media/peerconnection.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcRoom, "tellwick.rooms")

namespace tellwick::rooms {

namespace {

constexpr auto joinTimeout = std::chrono::seconds(10);
constexpr auto publishTimeout = std::chrono::seconds(10);
// Waits between tries to resume a lost signalling connection, as long as
// the tries start within the server's ping time-out of the loss.
constexpr std::chrono::milliseconds resumeWaits[] = {std::chrono::milliseconds(300), std::chrono::milliseconds(600),
                                                     std::chrono::milliseconds(1200), std::chrono::milliseconds(2400),
                                                     std::chrono::milliseconds(4800)};

QString text(const std::string &s)
{
    return outsideText(QString::fromStdString(s));
}

std::string bytes(const QString &s)
{
    return s.toStdString();
}

std::vector<IceServer> iceServersOf(const google::protobuf::RepeatedPtrField<livekit::ICEServer> &servers)
{
    std::vector<IceServer> out;
    for (const livekit::ICEServer &s : servers) {
        IceServer server;
        for (const std::string &u : s.urls())
            server.urls << QString::fromStdString(u);
        server.username = QString::fromStdString(s.username());
        server.credential = QString::fromStdString(s.credential());
        out.push_back(std::move(server));
    }
    return out;
}

} // namespace

LiveKitRoom::LiveKitRoom(const RoomOptions &options, Engine engine, Scheduler &scheduler, QObject *parent)
    : Room(parent), m_options(options), m_engine(std::move(engine)), m_scheduler(scheduler), m_signal(scheduler)
{
    static int rooms = 0;
    m_echoProbe = QStringLiteral("roomecho%1").arg(++rooms);
    m_signal.onMessage = [this](const livekit::SignalResponse &m) { handle(m); };
    QObject::connect(&m_signal, &SignalClient::lost, this, [this](const QString &reason) { resume(reason); });
}

LiveKitRoom::~LiveKitRoom()
{
    *m_alive = false;
    tearDown();
}

QCoro::Task<QString> LiveKitRoom::connect(QString url, QString token)
{
    if (m_connected || m_leaving)
        co_return QStringLiteral("the room is already in use");
    // The program starts GStreamer after its first frame; a room opened
    // sooner starts it here.
    QString error = gst::GstMediaBackend::initialize();
    if (!error.isEmpty())
        co_return error;
    const QUrl signal = signalUrl(url, SignalParams{token, m_options.autoSubscribe, m_options.adaptiveStream, {}}, &error);
    if (!signal.isValid())
        co_return error;
    m_url = url;
    m_token = token;
    const auto alive = m_alive;
    error = co_await m_signal.open(signal);
    if (!*alive)
        co_return QStringLiteral("the room was closed");
    if (!error.isEmpty())
        co_return error;
    if (!m_joinResponse) {
        const auto joined = co_await qCoro(this, &LiveKitRoom::joinArrived, joinTimeout);
        if (!*alive)
            co_return QStringLiteral("the room was closed");
        if (!joined && !m_joinResponse) {
            m_signal.close();
            co_return m_lost ? QStringLiteral("the room server closed the connection")
                             : QStringLiteral("the room server did not let us in");
        }
    }
    m_connected = true;
    qCInfo(lcRoom).noquote() << "joined the room as" << m_localIdentity << m_localSid;
    co_return QString();
}

void LiveKitRoom::onJoin(const livekit::JoinResponse &join)
{
    m_joinResponse = std::make_unique<livekit::JoinResponse>(join);
    m_localSid = text(join.participant().sid());
    m_localIdentity = text(join.participant().identity());
    m_localName = text(join.participant().name());
    m_roster.setLocalSid(m_localSid);
    makePeers(iceServersOf(join.ice_servers()));
    std::vector<RoomEvent> events;
    for (const livekit::ParticipantInfo &p : join.other_participants())
        for (RoomEvent e : m_roster.apply(p))
            events.push_back(e);
    m_signal.keepAlive(std::chrono::seconds(qBound(1, join.ping_interval(), 300)),
                       std::chrono::seconds(qBound(2, join.ping_timeout(), 600)));
    Q_EMIT joinArrived();
    emitAll(events);
}

void LiveKitRoom::makePeers(const std::vector<IceServer> &servers)
{
    RoomPeer::Options publisher{servers, m_engine.audioSink, m_engine.audioRoute, {}};
    RoomPeer::Options subscriber{servers, m_engine.audioSink, m_engine.audioRoute, m_echoProbe};
    m_publisher = std::make_unique<RoomPeer>(publisher);
    m_subscriber = std::make_unique<RoomPeer>(subscriber);
    m_publisher->onCandidate = [this](const IceCandidate &c) { sendTrickle(c, false); };
    m_subscriber->onCandidate = [this](const IceCandidate &c) { sendTrickle(c, true); };
    m_subscriber->onTrack = [this](const ReceivedTrack &t) { trackReceived(t); };
    const auto failed = [this](const QString &reason) { lose(QStringLiteral("the media connection failed: ") + reason); };
    m_publisher->onFailure = failed;
    m_subscriber->onFailure = failed;
    m_publisher->onIceStateChanged = [](const QString &s) { qCDebug(lcRoom).noquote() << "publisher ICE" << s; };
    m_subscriber->onIceStateChanged = [](const QString &s) { qCDebug(lcRoom).noquote() << "subscriber ICE" << s; };
}

void LiveKitRoom::sendTrickle(const IceCandidate &candidate, bool subscriber)
{
    livekit::SignalRequest request;
    auto *trickle = request.mutable_trickle();
    trickle->set_candidateinit(bytes(candidate.toJson()));
    trickle->set_target(subscriber ? livekit::SUBSCRIBER : livekit::PUBLISHER);
    m_signal.send(request);
}

void LiveKitRoom::handle(const livekit::SignalResponse &m)
{
    using R = livekit::SignalResponse;
    switch (m.message_case()) {
    case R::kJoin:
        if (!m_joinResponse)
            onJoin(m.join());
        break;
    case R::kOffer:
        answerSubscriber(QString::fromStdString(m.offer().sdp()), m.offer().id());
        break;
    case R::kAnswer:
        if (m_publisher && m_offering) {
            const auto alive = m_alive;
            [](LiveKitRoom *self, QString sdp, std::shared_ptr<bool> alive) -> QCoro::Task<> {
                const QString error = co_await self->m_publisher->applyAnswer(sdp);
                if (!*alive)
                    co_return;
                if (!error.isEmpty())
                    qCWarning(lcRoom).noquote() << "the server's answer cannot be used:" << error;
                Q_EMIT self->publisherAnswered();
            }(this, QString::fromStdString(m.answer().sdp()), alive);
        }
        break;
    case R::kTrickle: {
        const auto candidate = IceCandidate::fromJson(QString::fromStdString(m.trickle().candidateinit()));
        RoomPeer *peer = m.trickle().target() == livekit::SUBSCRIBER ? m_subscriber.get() : m_publisher.get();
        if (candidate && peer)
            peer->addIceCandidate(*candidate);
        break;
    }
    case R::kUpdate: {
        std::vector<RoomEvent> events;
        for (const livekit::ParticipantInfo &p : m.update().participants()) {
            if (text(p.sid()) == m_localSid)
                continue;
            for (RoomEvent e : m_roster.apply(p))
                events.push_back(e);
        }
        emitAll(events);
        matchReceived();
        break;
    }
    case R::kTrackPublished: {
        const QString cid = text(m.track_published().cid());
        m_publishedSids[cid] = text(m.track_published().track().sid());
        Q_EMIT trackPublished(cid);
        break;
    }
    case R::kLeave:
        if (m.leave().action() == livekit::LeaveRequest::DISCONNECT || !m.leave().can_reconnect())
            lose(QStringLiteral("the room server ended our place in the room"));
        break;
    case R::kMute:
        serverMute(text(m.mute().sid()), m.mute().muted());
        break;
    case R::kSpeakersChanged:
        emitAll(m_roster.apply(m.speakers_changed()));
        break;
    case R::kSubscribedQualityUpdate: {
        // Dynacast: encode our video only while someone receives it.
        const QString sid = text(m.subscribed_quality_update().track_sid());
        bool wanted = false;
        for (const auto &q : m.subscribed_quality_update().subscribed_qualities())
            wanted = wanted || q.enabled();
        for (const auto &c : m.subscribed_quality_update().subscribed_codecs())
            for (const auto &q : c.qualities())
                wanted = wanted || q.enabled();
        for (const Publication &p : m_publications)
            if (p.sid == sid && m_publisher)
                m_publisher->setTrackEncoding(p.cid, wanted || !m_options.dynacast);
        break;
    }
    case R::kRefreshToken:
        m_token = QString::fromStdString(m.refresh_token());
        break;
    case R::kTrackUnpublished: {
        const QString sid = text(m.track_unpublished().track_sid());
        for (Publication &p : m_publications)
            if (p.sid == sid)
                setPublicationMuted(p, true, false);
        break;
    }
    default:
        break;
    }
}

QCoro::Task<> LiveKitRoom::answerSubscriber(QString sdp, quint32 id)
{
    if (!m_subscriber)
        co_return;
    const auto alive = m_alive;
    const SdpResult answer = co_await m_subscriber->answerOffer(sdp);
    if (!*alive)
        co_return;
    if (!answer.ok()) {
        qCWarning(lcRoom).noquote() << "cannot answer the server's offer:" << answer.error;
        co_return;
    }
    livekit::SignalRequest request;
    request.mutable_answer()->set_type("answer");
    request.mutable_answer()->set_sdp(bytes(answer.sdp));
    request.mutable_answer()->set_id(id);
    m_signal.send(request);
}

QCoro::Task<> LiveKitRoom::negotiatePublisher()
{
    // One offer at a time: a track added while an offer is unanswered is
    // offered once the answer is in.
    if (m_offering) {
        m_offerAgain = true;
        co_return;
    }
    const auto alive = m_alive;
    m_offering = true;
    do {
        m_offerAgain = false;
        const SdpResult offer = co_await m_publisher->createOffer();
        if (!*alive)
            co_return;
        if (!offer.ok()) {
            qCWarning(lcRoom).noquote() << "cannot make an offer:" << offer.error;
            break;
        }
        livekit::SignalRequest request;
        request.mutable_offer()->set_type("offer");
        request.mutable_offer()->set_sdp(bytes(offer.sdp));
        request.mutable_offer()->set_id(++m_offerId);
        if (!m_signal.send(request))
            break;
        const auto answered = co_await qCoro(this, &LiveKitRoom::publisherAnswered, joinTimeout);
        if (!*alive)
            co_return;
        if (!answered) {
            qCWarning(lcRoom).noquote() << "the room server did not answer our offer";
            break;
        }
    } while (m_offerAgain && m_publisher);
    m_offering = false;
}

LiveKitRoom::Publication *LiveKitRoom::publicationOf(const QString &kind)
{
    for (Publication &p : m_publications)
        if (p.kind == kind)
            return &p;
    return nullptr;
}

QCoro::Task<QString> LiveKitRoom::publish(const QString &kind)
{
    const bool audio = kind == QLatin1String("audio");
    MediaConstraints constraints;
    constraints.audio = audio;
    constraints.video = !audio;
    constraints.echoCancellation = m_options.echoCancellation;
    constraints.noiseSuppression = m_options.noiseSuppression;
    constraints.autoGainControl = m_options.autoGainControl;
    constraints.highPassFilter = m_options.highPassFilter;
    constraints.echoProbe = m_echoProbe;
    constraints.minWidth = m_options.camera.width;
    constraints.minHeight = m_options.camera.height;
    constraints.minFrameRate = m_options.camera.frameRate;
    constraints.facingMode = m_options.cameraFacing;
    if (!m_engine.media)
        co_return QStringLiteral("this program has no media engine");
    const auto alive = m_alive;
    const StreamResult captured = co_await m_engine.media->getUserMedia(constraints);
    if (!*alive)
        co_return QStringLiteral("the room was closed");
    if (!captured.ok())
        co_return captured.error;
    if (!m_connected || !m_publisher) {
        for (const auto &t : captured.stream->tracks())
            t->stop();
        co_return QStringLiteral("not in the room");
    }
    const std::shared_ptr<MediaTrack> track = captured.stream->tracks().front();
    const auto local = std::dynamic_pointer_cast<gst::LocalTrack>(track);
    if (!local) {
        track->stop();
        co_return QStringLiteral("the capture is not one of this media engine");
    }
    const QString cid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    livekit::SignalRequest request;
    auto *add = request.mutable_add_track();
    add->set_cid(bytes(cid));
    add->set_name(audio ? "microphone" : "camera");
    add->set_type(audio ? livekit::AUDIO : livekit::VIDEO);
    add->set_source(audio ? livekit::MICROPHONE : livekit::CAMERA);
    if (audio) {
        add->set_disable_dtx(!m_options.dtx);
        // Redundant sound (RED) is asked for, but this engine does not send
        // it yet: the server is told so rather than left to expect it.
        add->set_disable_red(true);
    } else {
        add->set_width(uint32_t(m_options.camera.width));
        add->set_height(uint32_t(m_options.camera.height));
        auto *layer = add->add_layers();
        layer->set_quality(livekit::HIGH);
        layer->set_width(uint32_t(m_options.camera.width));
        layer->set_height(uint32_t(m_options.camera.height));
        layer->set_bitrate(uint32_t(m_options.camera.maxBitrate));
        auto *codec = add->add_simulcast_codecs();
        codec->set_codec(bytes(m_options.videoCodec));
        codec->set_cid(bytes(cid));
        if (!m_options.backupCodec.isEmpty() && m_options.backupCodec != m_options.videoCodec)
            add->add_simulcast_codecs()->set_codec(bytes(m_options.backupCodec));
    }
    if (!m_signal.send(request)) {
        track->stop();
        co_return QStringLiteral("not connected to the room server");
    }
    while (!m_publishedSids.contains(cid)) {
        const auto published = co_await qCoro(this, &LiveKitRoom::trackPublished, publishTimeout);
        if (!*alive)
            co_return QStringLiteral("the room was closed");
        if (!published) {
            track->stop();
            co_return QStringLiteral("the room server did not publish the %1").arg(audio ? "microphone" : "camera");
        }
    }
    SendSettings settings;
    settings.dtx = m_options.dtx;
    settings.red = m_options.red;
    settings.width = m_options.camera.width;
    settings.height = m_options.camera.height;
    settings.frameRate = m_options.camera.frameRate;
    settings.maxBitrate = m_options.camera.maxBitrate;
    if (const QString error = m_publisher->addTrack(local, m_localSid, cid, settings); !error.isEmpty()) {
        track->stop();
        co_return error;
    }
    m_publications.push_back(Publication{cid, m_publishedSids.at(cid), kind, false, track});
    negotiatePublisher();
    Q_EMIT changed(RoomEvent::LocalTrackPublished);
    co_return QString();
}

QString LiveKitRoom::setPublicationMuted(Publication &p, bool muted, bool tellServer)
{
    if (m_publisher)
        m_publisher->setTrackSending(p.cid, !muted);
    if (p.track)
        p.track->setEnabled(!muted);
    const bool was = p.muted;
    p.muted = muted;
    if (tellServer) {
        livekit::SignalRequest request;
        request.mutable_mute()->set_sid(bytes(p.sid));
        request.mutable_mute()->set_muted(muted);
        if (!m_signal.send(request) && !m_resuming)
            return QStringLiteral("not connected to the room server");
    }
    if (was != muted)
        Q_EMIT changed(muted ? RoomEvent::TrackMuted : RoomEvent::TrackUnmuted);
    return {};
}

void LiveKitRoom::serverMute(const QString &sid, bool muted)
{
    // The server asks us to mute our own track: we do, and say so.
    for (Publication &p : m_publications)
        if (p.sid == sid)
            setPublicationMuted(p, muted, true);
}

QCoro::Task<QString> LiveKitRoom::setMicrophoneEnabled(bool on)
{
    if (!m_connected)
        co_return QStringLiteral("not in the room");
    if (Publication *p = publicationOf(QStringLiteral("audio")))
        co_return setPublicationMuted(*p, !on, true);
    if (!on)
        co_return QString();
    co_return co_await publish(QStringLiteral("audio"));
}

QCoro::Task<QString> LiveKitRoom::setCameraEnabled(bool on)
{
    if (!m_connected)
        co_return QStringLiteral("not in the room");
    if (Publication *p = publicationOf(QStringLiteral("video")))
        co_return setPublicationMuted(*p, !on, true);
    if (!on)
        co_return QString();
    co_return co_await publish(QStringLiteral("video"));
}

void LiveKitRoom::setVideoShown(const QString &trackSid, int width, int height)
{
    if (!m_connected || !m_options.adaptiveStream)
        return;
    livekit::SignalRequest request;
    auto *setting = request.mutable_track_setting();
    setting->add_track_sids(bytes(trackSid));
    const bool shown = width > 0 && height > 0;
    setting->set_disabled(!shown);
    if (shown) {
        setting->set_width(uint32_t(width));
        setting->set_height(uint32_t(height));
    }
    m_signal.send(request);
}

std::optional<RoomParticipant> LiveKitRoom::localParticipant() const
{
    if (!m_connected)
        return std::nullopt;
    RoomParticipant me;
    me.sid = m_localSid;
    me.identity = m_localIdentity;
    me.name = m_localName;
    me.speaking = m_roster.localSpeaking();
    for (const Publication &p : m_publications) {
        RoomTrack t{p.sid, p.kind, p.muted, p.kind == QLatin1String("video") && p.track ? p.track->frames() : nullptr};
        (p.kind == QLatin1String("audio") ? me.audio : me.video).push_back(std::move(t));
    }
    return me;
}

void LiveKitRoom::trackReceived(const ReceivedTrack &track)
{
    if (m_roster.subscribe(track.participantSid, track.trackSid, track.frames)) {
        Q_EMIT changed(RoomEvent::TrackSubscribed);
        return;
    }
    // Its participant update has not come yet.
    if (m_unmatched.size() < 64)
        m_unmatched.push_back(track);
}

void LiveKitRoom::matchReceived()
{
    const auto waiting = std::exchange(m_unmatched, {});
    for (const ReceivedTrack &t : waiting)
        trackReceived(t);
}

void LiveKitRoom::emitAll(const std::vector<RoomEvent> &events)
{
    for (RoomEvent e : events)
        Q_EMIT changed(e);
}

QCoro::Task<> LiveKitRoom::resume(QString reason)
{
    if (!m_connected || m_leaving || m_lost || m_resuming) {
        if (!m_connected && !m_leaving) {
            m_lost = true; // before the join: connect() reports it
            Q_EMIT joinArrived();
        }
        co_return;
    }
    m_resuming = true;
    qCInfo(lcRoom).noquote() << "signalling lost (" << reason << "); resuming";
    const auto alive = m_alive;
    const qint64 timeoutMs = 1000 * qint64(qBound(2, m_joinResponse ? m_joinResponse->ping_timeout() : 15, 600));
    const qint64 lostAt = m_scheduler.monotonicMs();
    for (const auto wait : resumeWaits) {
        if (m_scheduler.monotonicMs() + wait.count() - lostAt >= timeoutMs)
            break;
        co_await m_scheduler.sleep(wait);
        if (!*alive || m_leaving || m_lost)
            co_return;
        const QUrl url = signalUrl(m_url, SignalParams{m_token, m_options.autoSubscribe, m_options.adaptiveStream, m_localSid});
        const QString error = co_await m_signal.open(url);
        if (!*alive || m_leaving || m_lost)
            co_return;
        if (error.isEmpty()) {
            m_resuming = false;
            const int interval = m_joinResponse ? m_joinResponse->ping_interval() : 5;
            const int timeout = m_joinResponse ? m_joinResponse->ping_timeout() : 15;
            m_signal.keepAlive(std::chrono::seconds(qBound(1, interval, 300)), std::chrono::seconds(qBound(2, timeout, 600)));
            qCInfo(lcRoom) << "signalling resumed";
            co_return;
        }
        qCInfo(lcRoom).noquote() << "resume failed:" << error;
    }
    m_resuming = false;
    lose(QStringLiteral("the connection to the room was lost: ") + reason);
}

void LiveKitRoom::lose(const QString &reason)
{
    if (m_lost || m_leaving)
        return;
    m_lost = true;
    const bool wasIn = m_connected;
    m_connected = false;
    tearDown();
    if (wasIn)
        Q_EMIT disconnected(reason);
}

QCoro::Task<> LiveKitRoom::disconnect()
{
    if (m_leaving)
        co_return;
    m_leaving = true;
    if (m_signal.isOpen()) {
        livekit::SignalRequest request;
        request.mutable_leave()->set_reason(livekit::CLIENT_INITIATED);
        request.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
        m_signal.send(request);
    }
    m_connected = false;
    tearDown();
    co_return;
}

void LiveKitRoom::tearDown()
{
    m_signal.close();
    if (m_publisher)
        m_publisher->close();
    if (m_subscriber)
        m_subscriber->close();
    for (Publication &p : m_publications)
        if (p.track)
            p.track->stop();
    m_publications.clear();
    m_roster.clear();
    m_unmatched.clear();
}

} // namespace tellwick::rooms
