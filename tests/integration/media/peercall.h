#pragma once

// Two webrtcbin peer connections in one process, talking over loopback ICE,
// each with the test tone as microphone (and the test camera when asked),
// and the statistics the media tests read.

#include "media/gst/gstmediabackend.h"
#include "media/gst/sdptext.h"

#include <QtTest>

#include <QCoro/QCoroTask>

namespace tellwick::gst::testing {

constexpr int connectTimeoutMs = 10'000;

// A capture of the test tone, or of the test camera alone.
inline std::shared_ptr<MediaStream> capture(GstMediaBackend &backend, bool video = false)
{
    MediaConstraints constraints;
    constraints.audio = !video;
    constraints.video = video;
    auto capturing = backend.getUserMedia(constraints);
    const StreamResult result = QCoro::waitFor(std::move(capturing));
    if (!result.ok())
        qWarning() << "capture failed:" << result.error;
    return result.stream;
}

// One value of the last report of `type` and `kind` ("" for any kind).
inline QVariant statValue(GstPeerConnection &pc, const QString &type, const QString &kind, const QString &key)
{
    const StatsResult stats = QCoro::waitFor(pc.getStats());
    QVariant value;
    for (const StatsReport &r : stats.reports)
        if (r.type == type && (kind.isEmpty() || r.values.value(QStringLiteral("kind")).toString() == kind))
            value = r.values.value(key);
    return value;
}

inline quint64 packetsIn(GstPeerConnection &pc, const QString &kind = QStringLiteral("audio"))
{
    return statValue(pc, QStringLiteral("inbound-rtp"), kind, QStringLiteral("packetsReceived")).toULongLong();
}

// A caller (a) and a callee (b); each capture stops when its last holder goes.
struct Call
{
    std::unique_ptr<GstPeerConnection> a;
    std::unique_ptr<GstPeerConnection> b;
    std::shared_ptr<MediaStream> micA;
    std::shared_ptr<MediaStream> micB;
    std::shared_ptr<MediaStream> cameraA;
    std::shared_ptr<MediaStream> cameraB;
    std::shared_ptr<MediaStream> remoteAtA;
    std::shared_ptr<MediaStream> remoteAtB;
    QString offer;
    QString answer;

    Call(GstMediaBackend &caller, GstMediaBackend &callee, bool video = false)
        : a(caller.createGstPeerConnection())
        , b(callee.createGstPeerConnection())
    {
        a->onRemoteStream([this](std::shared_ptr<MediaStream> s) { remoteAtA = s; });
        b->onRemoteStream([this](std::shared_ptr<MediaStream> s) { remoteAtB = s; });
        micA = capture(caller);
        micB = capture(callee);
        add(*a, micA, micA);
        add(*b, micB, micB);
        if (video) {
            cameraA = capture(caller, true);
            cameraB = capture(callee, true);
            add(*a, cameraA, micA);
            add(*b, cameraB, micB);
        }
    }
    static void add(GstPeerConnection &pc, const std::shared_ptr<MediaStream> &from, const std::shared_ptr<MediaStream> &in)
    {
        if (from)
            for (const auto &t : from->tracks())
                pc.addTrack(t, in);
    }

    // Offer, answer, apply; empty or the first error.
    QString negotiate()
    {
        auto offering = a->createOffer();
        const SdpResult o = QCoro::waitFor(std::move(offering));
        if (!o.ok())
            return QStringLiteral("offer: ") + o.error;
        offer = o.sdp;
        auto answering = b->answerOffer(offer);
        const SdpResult r = QCoro::waitFor(std::move(answering));
        if (!r.ok())
            return QStringLiteral("answer: ") + r.error;
        answer = r.sdp;
        auto applying = a->applyAnswer(answer);
        const QString applied = QCoro::waitFor(std::move(applying));
        return applied.isEmpty() ? QString() : QStringLiteral("apply: ") + applied;
    }

    // A re-offer from a whose media lines say `direction`, as the SIP layer
    // sends it when holding and resuming.
    QString reoffer(const QString &direction)
    {
        auto offering = a->createOffer();
        const SdpResult o = QCoro::waitFor(std::move(offering));
        if (!o.ok())
            return o.error;
        auto answering = b->answerOffer(sdp::withDirection(o.sdp, direction));
        const SdpResult r = QCoro::waitFor(std::move(answering));
        if (!r.ok())
            return r.error;
        answer = r.sdp;
        auto applying = a->applyAnswer(r.sdp);
        return QCoro::waitFor(std::move(applying));
    }
};

} // namespace tellwick::gst::testing
