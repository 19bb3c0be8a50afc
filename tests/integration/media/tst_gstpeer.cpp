// Two webrtcbin peer connections in one process, connected over loopback
// ICE, with the test tone as microphone: negotiation, the SDP that goes into
// SIP, audio both ways, hold, DTMF, releasing captures, bad SDP from the peer,
// closing at any time, pipeline failures and the device list. Runs under a
// private PulseAudio (tests/fixtures/with-pulse) for the microphone and
// device cases.

#include "peercall.h"

#include "media/gst/gsttracks.h"
#include "media/gst/gstvideo.h"
#include "media/videosurface.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <QCoro/QCoroTask>

#include <gst/gst.h>

using namespace tellwick;
using namespace tellwick::gst;
using namespace tellwick::gst::testing;

namespace {

// Reads packetsSent from the last audio outbound-rtp report; with no such report the empty
// QVariant reads as 0.
quint64 packetsOut(GstPeerConnection &pc)
{
    return statValue(pc, QStringLiteral("outbound-rtp"), QStringLiteral("audio"), QStringLiteral("packetsSent")).toULongLong();
}

// Both "connected" and "completed" count as up, since either state may be the one reached.
bool iceUp(const GstPeerConnection &pc)
{
    return pc.iceConnectionState() == QLatin1String("connected") || pc.iceConnectionState() == QLatin1String("completed");
}

// Packets that arrive in `ms`.
quint64 arrivingIn(GstPeerConnection &pc, int ms)
{
    // The counter is cumulative, so the difference across the wait gives only this window's
    // packets; qWait keeps the event loop running meanwhile.
    const quint64 before = packetsIn(pc);
    QTest::qWait(ms);
    return packetsIn(pc) - before;
}

// The pipeline a captured track was added to, watched without keeping it
// alive: whether all its parts have stopped, and whether it has been freed.
class PipelineWatch
{
public:
    // Expects a stream whose first track is a LocalTrack. gst_object_get_parent gives a new
    // reference or null; the weak reference is set from it, then that strong reference is dropped
    // so the watch never keeps the pipeline alive.
    explicit PipelineWatch(const std::shared_ptr<MediaStream> &stream)
    {
        const auto track = std::dynamic_pointer_cast<LocalTrack>(stream->tracks().front());
        GstObject *pipeline = gst_object_get_parent(GST_OBJECT(track->bin()));
        g_weak_ref_init(&m_ref, pipeline);
        if (pipeline)
            gst_object_unref(pipeline);
    }
    // A GWeakRef that has been initialized must be cleared.
    ~PipelineWatch() { g_weak_ref_clear(&m_ref); }

    // True once g_weak_ref_get returns null, that is, once the pipeline has been finalized.
    bool freed() { return !held(); }
    // The parts not in the NULL state, by name.
    QStringList running()
    {
        // Walks into nested bins as well. A timeout of 0 reads each element's current state
        // without waiting for a change in progress.
        QStringList names;
        GstElement *pipeline = held();
        if (!pipeline)
            return names;
        GstIterator *it = gst_bin_iterate_recurse(GST_BIN(pipeline));
        GValue item = G_VALUE_INIT;
        // The loop stops at the first result other than OK.
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto *e = GST_ELEMENT(g_value_get_object(&item));
            GstState state = GST_STATE_VOID_PENDING;
            gst_element_get_state(e, &state, nullptr, 0);
            if (state != GST_STATE_NULL)
                names << QString::fromUtf8(GST_OBJECT_NAME(e));
            // Resetting the GValue drops the element reference the iterator handed out.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        // Drops the strong reference taken by held().
        gst_object_unref(pipeline);
        return names;
    }

private:
    // Returns a new strong reference or null; whoever calls it must unref a non-null result.
    GstElement *held() { return static_cast<GstElement *>(g_weak_ref_get(&m_ref)); }
    // A weak reference, the only link the watch keeps to the pipeline.
    GWeakRef m_ref;
};

} // namespace

// Cases share one backend made in initTestCase; those that need other options build their own, and
// a Call may join two different backends.
class TestGstPeer : public QObject
{
    Q_OBJECT

    std::unique_ptr<GstMediaBackend> m_backend;

private Q_SLOTS:
    // Initialization must succeed before any backend is made; the shared backend finishes warming
    // up before the first case runs.
    void initTestCase()
    {
        const QString problem = GstMediaBackend::initialize();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        m_backend = std::make_unique<GstMediaBackend>(GstMediaOptions::forTests());
        m_backend->waitForWarmUp();
    }

    // The shared backend lives until every case has run.
    void cleanupTestCase() { m_backend.reset(); }

    void callCarriesAudioBothWays()
    {
        Call call(*m_backend, *m_backend);
        QCOMPARE(call.negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(iceUp(*call.a) && iceUp(*call.b), connectTimeoutMs);

        // What goes into SIP: a real address and port, all candidates, the end marker,
        // telephone events, and no video line while no video is sent.
        for (const QString &side : {call.offer, call.answer}) {
            // The first media section is the audio line; its lines are tested one by one.
            const QStringList audio = sdp::Parts::split(side).media.at(0);
            QVERIFY2(audio.first().startsWith(QLatin1String("m=audio ")), qPrintable(side));
            // The port is the second field of the m= line, so "m=audio 40000 ..." gives 40000.
            const int port = audio.first().section(QLatin1Char(' '), 1, 1).toInt();
            QVERIFY2(port > 1024, qPrintable(side));
            QVERIFY2(audio.contains(QStringLiteral("c=IN IP4 127.0.0.1")), qPrintable(side));
            QVERIFY2(audio.contains(QStringLiteral("a=end-of-candidates")), qPrintable(side));
            // Exactly one host candidate on loopback, and on the same port as the m= line.
            QVERIFY2(audio.filter(QRegularExpression(QStringLiteral("^a=candidate:.* 127\\.0\\.0\\.1 %1 typ host").arg(port))).size() == 1,
                     qPrintable(side));
            // Between two equal backends Opus is chosen, so the events must be there at 48 kHz.
            QVERIFY2(sdp::payloadType(side, 0, QStringLiteral("telephone-event"), 48000) >= 0, qPrintable(side));
            QVERIFY2(!side.contains(QLatin1String("m=video")), qPrintable(side));
            QVERIFY(!side.contains(QLatin1String("c=IN IP4 0.0.0.0")));
        }

        // Packets both ways, seen by both ends' statistics.
        QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.a) > 20 && packetsIn(*call.b) > 20, connectTimeoutMs);
        QVERIFY(packetsOut(*call.a) > 0);
        QVERIFY(statValue(*call.a, QStringLiteral("outbound-rtp"), QStringLiteral("audio"), QStringLiteral("bytesSent")).toULongLong() > 0);
        QVERIFY(statValue(*call.b, QStringLiteral("inbound-rtp"), QStringLiteral("audio"), QStringLiteral("bytesReceived")).toULongLong() > 0);
        // The tone is loud enough to show on the microphone's level.
        QTRY_VERIFY(statValue(*call.a, QStringLiteral("media-source"), QStringLiteral("audio"), QStringLiteral("audioLevel")).toDouble() > 0.05);

        // Both ends were told of the peer's stream, with its audio track.
        // (The pads come once the jitter buffer lets the first packet through.)
        QTRY_VERIFY_WITH_TIMEOUT(call.remoteAtA && call.remoteAtB, connectTimeoutMs);
        // A single audio track: the peer sent only its microphone.
        QCOMPARE(call.remoteAtB->audioTracks().size(), size_t(1));
        QCOMPARE(call.b->remoteStreams().size(), size_t(1));
    }

    void holdStopsAudioAndResumeBringsItBack()
    {
        Call call(*m_backend, *m_backend);
        QCOMPARE(call.negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.a) > 10 && packetsIn(*call.b) > 10, connectTimeoutMs);

        // Hold as the SIP layer does it: stop sending, re-offer sendonly.
        call.a->setSending(false);
        QCOMPARE(call.reoffer(QStringLiteral("sendonly")), QString());
        // A sendonly offer must be answered recvonly.
        QCOMPARE(sdp::directions(call.answer), QStringList{QStringLiteral("recvonly")});
        // Lets packets already on the way arrive before the quiet window is measured.
        QTest::qWait(300); // what was in flight
        // Two packets are allowed as stragglers.
        QVERIFY(arrivingIn(*call.b, 1000) <= 2);
        // b answered recvonly, so it stops sending too.
        QVERIFY(arrivingIn(*call.a, 1000) <= 2); // the held side hears nothing either

        call.a->setSending(true);
        QCOMPARE(call.reoffer(QStringLiteral("sendrecv")), QString());
        QCOMPARE(sdp::directions(call.answer), QStringList{QStringLiteral("sendrecv")});
        // QTRY repeats the 500 ms window until one carries more than 10 packets, which allows for
        // media to restart after the re-offer.
        QTRY_VERIFY(arrivingIn(*call.b, 500) > 10);
        QTRY_VERIFY(arrivingIn(*call.a, 500) > 10);
    }

    void dtmfArrivesAsTelephoneEvents()
    {
        Call call(*m_backend, *m_backend);
        // Before negotiation there is no telephone-event payload type, so nothing can be sent.
        QVERIFY(!call.a->insertDtmf(QLatin1Char('5'))); // nothing negotiated yet
        QCOMPARE(call.negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(iceUp(*call.a) && iceUp(*call.b), connectTimeoutMs);
        const int pt = call.a->telephoneEventPayload();
        // Telephone events use a dynamic payload type, 96 or above.
        QVERIFY(pt >= 96);

        // 'x' is not a keypad symbol; the check just after confirms that nothing went out for it.
        QVERIFY(!call.a->insertDtmf(QLatin1Char('x')));
        QCOMPARE(call.b->receivedPackets(pt), quint64(0));
        QVERIFY(call.a->insertDtmf(QLatin1Char('5')));
        QVERIFY(call.a->insertDtmf(QLatin1Char('#')));
        QTRY_VERIFY_WITH_TIMEOUT(call.b->receivedPackets(pt) > 0, 5000);
        // Two tones of 100 ms: several event packets each, and the end packets.
        QTRY_VERIFY_WITH_TIMEOUT(call.b->receivedPackets(pt) >= 6, 5000);
        // The other way too (the answerer takes the payload type from the offer).
        QVERIFY(call.b->insertDtmf(QLatin1Char('1')));
        // a receives under the payload type b sends, which b took from the offer.
        QTRY_VERIFY_WITH_TIMEOUT(call.a->receivedPackets(call.b->telephoneEventPayload()) > 0, 5000);
    }

    // A computer with no sound server: the microphone cannot open, and the
    // error says what is missing rather than naming an element.
    void noSoundServer()
    {
        // isNull tells an unset variable apart from an empty one, so that an unset one is restored
        // by unsetting it.
        const QByteArray before = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/tellwick-no-pulse");
        GstMediaOptions options = GstMediaOptions::forTests();
        options.audioSource = QStringLiteral("pulsesrc");
        options.warmUp = false;
        GstMediaBackend backend(options);
        MediaConstraints constraints;
        constraints.audio = true;
        const StreamResult result = QCoro::waitFor(backend.getUserMedia(constraints));
        // The variable is restored before any check, so that a failing check cannot leave it
        // changed for later cases.
        if (before.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", before);
        // The message must name the missing sound server, not a GStreamer element.
        QVERIFY(!result.ok());
        QVERIFY2(result.error.startsWith(
                     QLatin1String("Could not open the microphone: no sound server answers (PulseAudio or PipeWire)")),
                 qPrintable(result.error));
    }

    void stoppingTheTrackReleasesTheSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("test tone") << QStringLiteral("audiotestsrc is-live=true");
        QTest::newRow("PulseAudio microphone") << QStringLiteral("pulsesrc");
    }
    void stoppingTheTrackReleasesTheSource()
    {
        QFETCH(QString, source);
        const bool pulse = source == QLatin1String("pulsesrc");
        // The PulseAudio row needs the fixture's private server, which sets PULSE_SERVER.
        if (pulse && qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("no private PulseAudio (run under tests/fixtures/with-pulse)");
        GstMediaOptions options = GstMediaOptions::forTests();
        options.audioSource = source;
        options.warmUp = false;
        GstMediaBackend backend(options);
        // The caller uses the backend with the chosen source and the callee uses the shared one,
        // so only the caller's capture is under test.
        Call call(backend, *m_backend);
        QVERIFY(call.micA);
        QCOMPARE(call.negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.b) > 10, connectTimeoutMs);
        auto track = std::dynamic_pointer_cast<LocalTrack>(call.micA->audioTracks().front());
        QVERIFY(!track->released());
        // While the microphone is open this process has one recording stream on the server.
        if (pulse)
            QCOMPARE(recordingStreams(), 1);

        track->stop();
        QVERIFY(track->stopped());
        QVERIFY(track->released());
        if (pulse)
            QTRY_COMPARE(recordingStreams(), 0);
        // The call itself goes on: the far end still sends.
        QTRY_VERIFY(arrivingIn(*call.a, 500) > 10);
    }

    void badSdpFromThePeerIsAnError_data()
    {
        QTest::addColumn<bool>("asOffer");
        QTest::addColumn<QString>("text");
        // Plain RTP/AVP with no ICE credentials or fingerprint, which a webrtcbin connection
        // cannot use.
        const QString plainRtp = QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                                "m=audio 40000 RTP/AVP 111\r\na=rtpmap:111 opus/48000/2\r\n");
        const QString pcmuOnly = QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                                "m=audio 40000 RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\n"
                                                "a=rtpmap:101 telephone-event/8000\r\n");
        for (const bool asOffer : {true, false}) {
            const char *as = asOffer ? "offer" : "answer";
            QTest::addRow("%s: empty", as) << asOffer << QString();
            QTest::addRow("%s: prose", as) << asOffer << QStringLiteral("SIP/2.0 200 OK");
            QTest::addRow("%s: no media", as) << asOffer << QStringLiteral("v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\n");
            // The explicit length of 9 keeps the bytes after the embedded NUL.
            QTest::addRow("%s: bytes", as) << asOffer << QString::fromLatin1(QByteArray("v=0\r\n\x00\x01\x02\xff", 9));
            QTest::addRow("%s: plain RTP, no ICE or DTLS", as) << asOffer << plainRtp;
        }
        // Only the offer side: with PCMU renamed to G729, no codec we speak is left.
        QTest::addRow("offer: no codec we speak") << true << QString(pcmuOnly).replace(QStringLiteral("PCMU"), QStringLiteral("G729"));
    }
    void badSdpFromThePeerIsAnError()
    {
        QFETCH(bool, asOffer);
        QFETCH(QString, text);
        Call call(*m_backend, *m_backend);
        if (asOffer) {
            const SdpResult r = QCoro::waitFor(call.b->answerOffer(text));
            // A failed answer carries an error and no SDP.
            QVERIFY2(!r.ok() && !r.error.isEmpty(), qPrintable(r.sdp));
            QVERIFY(r.sdp.isEmpty());
        } else {
            const SdpResult o = QCoro::waitFor(call.a->createOffer());
            QVERIFY(o.ok());
            const QString error = QCoro::waitFor(call.a->applyAnswer(text));
            QVERIFY(!error.isEmpty());
            // The real answer still works after the bad one.
            const SdpResult r = QCoro::waitFor(call.b->answerOffer(o.sdp));
            QVERIFY(r.ok());
            QCOMPARE(QCoro::waitFor(call.a->applyAnswer(r.sdp)), QString());
            QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.b) > 0, connectTimeoutMs);
            return;
        }
        // A good offer after the bad one is answered.
        QCOMPARE(call.negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.b) > 0, connectTimeoutMs);
    }

    void answerWithoutBundleGroupIsAccepted()
    {
        // A media bridge between us and a plain SIP phone answers without
        // a=group:BUNDLE.
        Call call(*m_backend, *m_backend);
        const SdpResult offer = QCoro::waitFor(call.a->createOffer());
        QVERIFY(offer.ok());
        QVERIFY(offer.sdp.contains(QLatin1String("a=group:BUNDLE")));
        const SdpResult answer = QCoro::waitFor(call.b->answerOffer(offer.sdp));
        QVERIFY(answer.ok());
        QString unbundled = answer.sdp;
        // Removes the whole group line, CRLF included, so the rest of the SDP stays well formed.
        unbundled.remove(QRegularExpression(QStringLiteral("a=group:BUNDLE[^\r\n]*\r\n")));
        QVERIFY(!unbundled.contains(QLatin1String("BUNDLE")));
        QCOMPARE(QCoro::waitFor(call.a->applyAnswer(unbundled)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.a) > 10 && packetsIn(*call.b) > 10, connectTimeoutMs);
    }

    void answerWithoutOfferIsAnError()
    {
        Call call(*m_backend, *m_backend);
        QCOMPARE(call.negotiate(), QString());
        // The same answer again is harmless; another one without an offer is not.
        QCOMPARE(QCoro::waitFor(call.a->applyAnswer(call.answer)), QString());
        // b has no offer of its own outstanding, so an offer applied to it as an answer is
        // refused.
        QVERIFY(!QCoro::waitFor(call.b->applyAnswer(call.offer)).isEmpty());
    }

    void closingMidNegotiationIsSafe_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("afterMs");
        // Six rows: close or destroy, each at 0, 20 and 150 ms.
        for (const char *how : {"close", "destroy"})
            for (const int ms : {0, 20, 150}) // before the reply, in set-local, while gathering
                QTest::addRow("%s after %d ms", how, ms) << QString::fromLatin1(how) << ms;
    }
    void closingMidNegotiationIsSafe()
    {
        QFETCH(QString, how);
        QFETCH(int, afterMs);
        Call call(*m_backend, *m_backend);
        int failures = 0;
        call.a->onFailure([&](QString) { ++failures; });
        // Both tasks start before the close, so each must still finish once the connection is
        // closed or gone.
        QCoro::Task<SdpResult> offer = call.a->createOffer();
        // An answer with no ICE or DTLS, applied while the offer is still being made; it must
        // never succeed.
        QCoro::Task<QString> applied = call.a->applyAnswer(QStringLiteral("v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\nm=audio 9 RTP/AVP 0\r\n"));
        if (afterMs)
            QTest::qWait(afterMs);
        if (how == QLatin1String("close"))
            call.a->close();
        else
            call.a.reset();
        const SdpResult result = QCoro::waitFor(std::move(offer));
        QVERIFY(!QCoro::waitFor(std::move(applied)).isEmpty());
        // It may have finished before the close; if not, it says why.
        QVERIFY(result.ok() || !result.error.isEmpty());
        // The failure callback is kept for errors; an intended close must not fire it.
        QCOMPARE(failures, 0); // closing is not a failure
        // After close (but not after destroy), every later call must fail without touching the
        // pipeline.
        if (call.a) {
            QVERIFY(!QCoro::waitFor(call.a->createOffer()).ok());
            QVERIFY(!QCoro::waitFor(call.a->answerOffer(call.offer)).ok());
            QVERIFY(!QCoro::waitFor(call.a->getStats()).ok());
            QVERIFY(!call.a->insertDtmf(QLatin1Char('1')));
        }
        // Lets callbacks queued before the close run against the closed or destroyed connection
        // while the Call still exists.
        QTest::qWait(50); // callbacks queued before the end find nothing
    }

    void pipelineErrorEndsTheConnection()
    {
        // The callee's speaker cannot be opened when the caller's audio arrives.
        GstMediaOptions options = GstMediaOptions::forTests();
        // The callee's speaker points at a socket that does not exist, so its playback fails once
        // audio arrives.
        options.audioSink = QStringLiteral("pulsesink server=unix:/nonexistent/tellwick/native");
        options.warmUp = false;
        GstMediaBackend broken(options);
        QStringList errors;
        // Collects only error-level native log entries, to compare with the failure reason.
        broken.setNativeLog([&](const NativeLogEvent &e) {
            if (e.level == NativeLogEvent::Error)
                errors << e.message;
        });
        // A healthy caller on the shared backend, the broken backend as callee.
        Call call(*m_backend, broken);
        QStringList reasons;
        call.b->onFailure([&](QString reason) { reasons << reason; });
        QCOMPARE(call.negotiate(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(reasons.size(), 1, connectTimeoutMs);
        QVERIFY(reasons.front().contains(QLatin1String("pulsesink")));
        // Exactly one error entry, made of a fixed prefix and the same reason the callback got.
        QCOMPARE(errors, QStringList{QStringLiteral("peer connection failed: ") + reasons.front()});
        QVERIFY(call.b->isClosed());
        QVERIFY(!QCoro::waitFor(call.b->getStats()).ok());
        QTest::qWait(200);
        // After 200 ms more there is still one report.
        QCOMPARE(reasons.size(), 1); // once
        // The failed sink tries to open again on the way down; all the same,
        // every part stops, and the pipeline goes with the connection.
        PipelineWatch pipeline(call.micB);
        QCOMPARE(pipeline.running(), QStringList());
        // Freed as soon as b is gone, so the connection held its last reference.
        call.b.reset();
        QVERIFY(pipeline.freed());
    }

    void videoIsReceivedOnlyWhenSent_data()
    {
        QTest::addColumn<bool>("calleeCamera");
        QTest::newRow("callee without a camera") << false;
        QTest::newRow("callee with a camera") << true;
    }
    void videoIsReceivedOnlyWhenSent()
    {
        QFETCH(bool, calleeCamera);
        Call call(*m_backend, *m_backend);
        std::vector<std::shared_ptr<MediaStream>> cameras;
        // A null entry stands for the callee without a camera and is skipped.
        for (GstPeerConnection *pc : {call.a.get(), calleeCamera ? call.b.get() : nullptr}) {
            if (!pc)
                continue;
            cameras.push_back(capture(*m_backend, true));
            QVERIFY(cameras.back());
            for (const auto &t : cameras.back()->videoTracks())
                pc->addTrack(t, cameras.back());
        }
        QCOMPARE(call.negotiate(), QString());
        const auto lines = sdp::mediaLines(call.offer);
        // Audio and video lines in the offer, in that order.
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[1].kind, QStringLiteral("video"));
        QCOMPARE(sdp::directions(call.offer).value(1), QStringLiteral("sendrecv"));
        // Asked to receive video only when sending it.
        QCOMPARE(sdp::directions(call.answer).value(1), calleeCamera ? QStringLiteral("sendrecv") : QStringLiteral("inactive"));
        QCOMPARE(sdp::directions(call.answer).value(0), QStringLiteral("sendrecv"));
        // Audio flows whether or not video was accepted.
        QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.b) > 10, connectTimeoutMs);
        if (calleeCamera) {
            // Video both ways, reported as video (not under the bundled audio's kind).
            const auto videoIn = [](GstPeerConnection &pc) {
                // Kind "video" keeps these counts apart from the bundled audio's reports.
                return statValue(pc, QStringLiteral("inbound-rtp"), QStringLiteral("video"), QStringLiteral("packetsReceived")).toULongLong();
            };
            QTRY_VERIFY_WITH_TIMEOUT(videoIn(*call.a) > 10 && videoIn(*call.b) > 10, connectTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(call.remoteAtB && call.remoteAtB->videoTracks().size() == 1, connectTimeoutMs);
        }
        // Stopping the tracks releases the test cameras.
        for (const auto &camera : cameras)
            for (const auto &t : camera->tracks())
                t->stop();
    }

    void videoUpgradeMidCall()
    {
        // An audio call; then the caller adds its camera and re-offers, and the
        // callee (having consented) adds its camera before answering.
        Call call(*m_backend, *m_backend);
        QCOMPARE(call.negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.b) > 10, connectTimeoutMs);
        const auto cameraA = capture(*m_backend, true);
        const auto cameraB = capture(*m_backend, true);
        QVERIFY(cameraA && cameraB);
        // Each camera track goes into the microphone's stream, so the peer sees one stream with
        // both tracks.
        call.a->addTrack(cameraA->videoTracks().front(), call.micA);
        call.b->addTrack(cameraB->videoTracks().front(), call.micB);
        // The re-offer now carries a video line next to the audio line.
        QCOMPARE(call.reoffer(QStringLiteral("sendrecv")), QString());
        QCOMPARE(sdp::directions(call.answer), QStringList({QStringLiteral("sendrecv"), QStringLiteral("sendrecv")}));
        const auto videoIn = [](GstPeerConnection &pc) {
            return statValue(pc, QStringLiteral("inbound-rtp"), QStringLiteral("video"), QStringLiteral("packetsReceived")).toULongLong();
        };
        QTRY_VERIFY_WITH_TIMEOUT(videoIn(*call.a) > 10 && videoIn(*call.b) > 10, connectTimeoutMs);
        // The audio went on.
        QVERIFY(arrivingIn(*call.b, 500) > 10);
        cameraA->videoTracks().front()->stop();
        cameraB->videoTracks().front()->stop();
        // Hanging up frees the whole pipeline, receive branches and all.
        PipelineWatch pipeline(call.micA);
        call.a.reset();
        QVERIFY(pipeline.freed());
    }

    void videoPicturesAndFigures()
    {
        // Cameras both ways: each side draws the other's pictures and its own
        // preview, and the statistics carry what webrtcbin does not count.
        Call call(*m_backend, *m_backend);
        const auto cameraA = capture(*m_backend, true);
        const auto cameraB = capture(*m_backend, true);
        QVERIFY(cameraA && cameraB);
        // Here each camera has its own stream, not the microphone's.
        call.a->addTrack(cameraA->videoTracks().front(), cameraA);
        call.b->addTrack(cameraB->videoTracks().front(), cameraB);
        QCOMPARE(call.negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(call.remoteAtB && call.remoteAtB->videoTracks().size() == 1, connectTimeoutMs);

        // The surface is prepared before it is shown a stream.
        VideoSurface remote;
        remote.prepare();
        QSignalSpy redrawn(&remote, &VideoSurface::frameChanged);
        remote.show(call.remoteAtB);
        QTRY_VERIFY_WITH_TIMEOUT(redrawn.count() > 5, connectTimeoutMs);
        // 640 by 480 is the test camera's size, both at the far end and in the preview.
        QCOMPARE(remote.frame().size(), QSize(640, 480));
        const auto preview = cameraA->videoTracks().front()->frames();
        QVERIFY(preview);
        QTRY_VERIFY_WITH_TIMEOUT(preview->count() > 5, connectTimeoutMs);
        QCOMPARE(preview->latest().size(), QSize(640, 480));

        const auto video = [](GstPeerConnection &pc, const char *type, const char *key) {
            return statValue(pc, QString::fromLatin1(type), QStringLiteral("video"), QString::fromLatin1(key));
        };
        // The rate is measured over time, so it is awaited before the fixed figures are read.
        QTRY_VERIFY_WITH_TIMEOUT(video(*call.b, "inbound-rtp", "framesPerSecond").toInt() >= 10, connectTimeoutMs);
        QCOMPARE(video(*call.b, "inbound-rtp", "frameWidth").toInt(), 640);
        QCOMPARE(video(*call.b, "inbound-rtp", "frameHeight").toInt(), 480);
        QVERIFY(video(*call.b, "inbound-rtp", "framesDecoded").toULongLong() > 5);
        QTRY_VERIFY_WITH_TIMEOUT(video(*call.a, "outbound-rtp", "framesPerSecond").toInt() >= 10, connectTimeoutMs);
        QCOMPARE(video(*call.a, "outbound-rtp", "frameWidth").toInt(), 640);
        // Either reason is allowed, since the machine's load may limit the encoder.
        QVERIFY(QStringList({QStringLiteral("none"), QStringLiteral("cpu")})
                    .contains(video(*call.a, "outbound-rtp", "qualityLimitationReason").toString()));

        // The camera switched off: no frames go out, none come in.
        cameraA->videoTracks().front()->setEnabled(false);
        // Awaited, because the rate falls to 0 only once the last second holds no frames.
        QTRY_COMPARE_WITH_TIMEOUT(video(*call.b, "inbound-rtp", "framesPerSecond").toInt(), 0, connectTimeoutMs);
        QCOMPARE(video(*call.a, "outbound-rtp", "framesPerSecond").toInt(), 0);

        // Nothing shown, then a stream with no video: no picture.
        remote.showNothing();
        QVERIFY(!remote.showing());
        // A stream with no video track shows nothing.
        remote.show(call.micA);
        QVERIFY(!remote.showing());
        for (const auto &camera : {cameraA, cameraB})
            for (const auto &t : camera->tracks())
                t->stop();
    }

    void frameMeterCountsTheLastSecond_data()
    {
        QTest::addColumn<QList<int>>("framesAtMs");
        QTest::addColumn<int>("askedAtMs");
        QTest::addColumn<int>("framesPerSecond");
        QTest::newRow("none yet") << QList<int>{} << 500 << 0;
        // All ten frames fall within the second before 1050 ms, so the rate is 10.
        QTest::newRow("ten in the last second") << QList<int>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000} << 1050 << 10;
        // At 1000 ms the frame at 0 is exactly a second old and drops out, leaving 1.
        QTest::newRow("a frame exactly a second old is gone") << QList<int>{0, 500} << 1000 << 1;
        // Nothing in the last second gives 0, while frames still counts all three.
        QTest::newRow("stopped two seconds ago") << QList<int>{0, 100, 200} << 2200 << 0;
    }
    void frameMeterCountsTheLastSecond()
    {
        QFETCH(QList<int>, framesAtMs);
        QFETCH(int, askedAtMs);
        QFETCH(int, framesPerSecond);
        FrameMeter meter;
        for (int at : framesAtMs)
            meter.count(320, 240, at);
        const FrameMeter::Figures f = meter.figures(askedAtMs);
        QCOMPARE(f.framesPerSecond, framesPerSecond);
        // frames is the running total, not only the last second.
        QCOMPARE(f.frames, quint64(framesAtMs.size()));
    }

    void soundProcessingFollowsTheConstraints_data()
    {
        QTest::addColumn<bool>("noiseSuppression");
        QTest::addColumn<bool>("autoGainControl");
        QTest::newRow("both, as calls ask") << true << true;
        QTest::newRow("noise suppression only") << true << false;
        QTest::newRow("gain control only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void soundProcessingFollowsTheConstraints()
    {
        QFETCH(bool, noiseSuppression);
        QFETCH(bool, autoGainControl);
        MediaConstraints constraints;
        constraints.noiseSuppression = noiseSuppression;
        constraints.autoGainControl = autoGainControl;
        auto capturing = m_backend->getUserMedia(constraints);
        const StreamResult result = QCoro::waitFor(std::move(capturing));
        QVERIFY2(result.ok(), qPrintable(result.error));
        const auto track = std::dynamic_pointer_cast<LocalTrack>(result.stream->audioTracks().front());
        // gst_bin_get_by_name returns a new reference or null.
        GstElement *dsp = gst_bin_get_by_name(GST_BIN(track->bin()), "processing");
        if (!noiseSuppression && !autoGainControl) {
            // With both features off, no processing element is added at all.
            QVERIFY(!dsp);
        } else {
            QVERIFY(dsp);
            // echo starts TRUE, so the check below shows that the property really reads false.
            gboolean ns = FALSE, agc = FALSE, echo = TRUE;
            g_object_get(dsp, "noise-suppression", &ns, "gain-control", &agc, "echo-cancel", &echo, nullptr);
            gst_object_unref(dsp);
            QCOMPARE(bool(ns), noiseSuppression);
            QCOMPARE(bool(agc), autoGainControl);
            QVERIFY(!echo);
        }
        // Stops the track so the capture is released.
        track->stop();
    }

    void deviceList_data()
    {
        QTest::addColumn<bool>("testDevices");
        QTest::newRow("real devices only") << false;
        QTest::newRow("with the test sources") << true;
    }
    void deviceList()
    {
        QFETCH(bool, testDevices);
        // Default options rather than forTests, so the test sources appear only when testDevices
        // asks for them.
        GstMediaOptions options;
        options.testDevices = testDevices;
        options.warmUp = false;
        GstMediaBackend backend(options);
        const DeviceListResult list = QCoro::waitFor(backend.enumerateDevices());
        QVERIFY(list.ok);
        QStringList ids;
        for (const MediaDeviceInfo &d : list.devices) {
            QVERIFY2(d.kind == QLatin1String("audioinput") || d.kind == QLatin1String("audiooutput")
                         || d.kind == QLatin1String("videoinput"),
                     qPrintable(d.kind));
            QVERIFY(!d.deviceId.isEmpty());
            ids << d.deviceId;
        }
        QCOMPARE(ids.contains(QStringLiteral("test:audiotestsrc")), testDevices);
        QCOMPARE(ids.contains(QStringLiteral("test:videotestsrc")), testDevices);
        // removeDuplicates returns how many it removed, so 0 means every id is unique.
        QCOMPARE(ids.removeDuplicates(), 0);
        // Only under the private server are its named devices known to exist.
        if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
            // The private server's null sink and sine source.
            const auto has = [&](const QString &kind, const QString &id) {
                return std::any_of(list.devices.begin(), list.devices.end(),
                                   [&](const MediaDeviceInfo &d) { return d.kind == kind && d.deviceId == id; });
            };
            QVERIFY2(has(QStringLiteral("audiooutput"), QStringLiteral("pulse:tellwick_null")), qPrintable(ids.join(',')));
            QVERIFY2(has(QStringLiteral("audioinput"), QStringLiteral("pulse:tellwick_sine")), qPrintable(ids.join(',')));
        }
    }

private:
    // This process's recording streams on PulseAudio: one per open
    // microphone. (The fixture's server records its own tone for the
    // microphone it offers.)
    static int recordingStreams()
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"),
                                              QStringLiteral("source-outputs")});
        // Returns -1 when pactl times out or fails, which never matches an expected count.
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
            return -1;
        int n = 0;
        // pactl reports the process id as a string, so it is compared with this process's id as
        // text; the server's own recording of its tone belongs to another process and is not
        // counted.
        for (const QJsonValue &v : QJsonDocument::fromJson(pactl.readAllStandardOutput()).array())
            n += v.toObject().value(QStringLiteral("properties")).toObject().value(QStringLiteral("application.process.id")).toString()
                         == QString::number(QCoreApplication::applicationPid())
                     ? 1
                     : 0;
        return n;
    }
};

QTEST_GUILESS_MAIN(TestGstPeer)
#include "tst_gstpeer.moc"
