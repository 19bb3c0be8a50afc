// Calls between lines of the rig's Kamailio, followed by the main screen:
// the dialling trail, ringing and ringback, answer, ignore, hang-up, the
// history record on each side, the missed count and the conference room
// join after a call ends.

#include "baresip.h"
#include "rigphone.h"

#include "call/callvideo.h"
#include "media/gst/gstmediabackend.h"
#include "call/calltones.h"
#include "call/incallcontrols.h"
#include "recents/callhistory.h"
#include "call/callviewstate.h"
#include "shell/navigation.h"

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

// The WebRTC engine with test sources, a silent sink and loopback ICE.
std::unique_ptr<MediaBackend> webrtcMedia()
{
    // Any problem starting the engine ends the whole test process through qFatal with its text,
    // rather than failing only the current test; an empty text means the engine is ready.
    const QString problem = gst::GstMediaBackend::initialize();
    if (!problem.isEmpty())
        qFatal("no media engine: %s", qPrintable(problem));
    // The backend is built with the test options from GstMediaOptions::forTests and handed back as
    // the generic MediaBackend that registeredPhone takes as its second argument.
    return std::make_unique<gst::GstMediaBackend>(gst::GstMediaOptions::forTests());
}

// The sum of one audio figure over a call's reports of one type.
double audioStat(SipCall *call, const QString &type, const QString &field)
{
    // With no call, or no peer connection yet, the figure is 0, so the QTRY checks built on it
    // keep polling until a connection exists.
    if (!call || !call->peerConnection())
        return 0;
    // QCoro::waitFor blocks here until the asynchronous statistics request resolves, running an
    // event loop meanwhile, so signalling and media keep moving while the figure is read.
    const StatsResult stats = QCoro::waitFor(call->peerConnection()->getStats());
    double total = 0;
    for (const StatsReport &report : stats.reports) {
        // Only reports of the asked type whose kind is audio count, so video reports of the same
        // type are skipped; each match adds its field, and a missing field reads as 0.
        if (report.type == type && report.values.value(QStringLiteral("kind")).toString() == QLatin1String("audio"))
            total += report.values.value(field).toDouble();
    }
    return total;
}
// Truncates the summed figure toward zero for counters such as packetsReceived and packetsSent;
// 20.9 would read as 20 and fail a check for more than 20.
qint64 audioCount(SipCall *call, const QString &type, const QString &field)
{
    return qint64(audioStat(call, type, field));
}
// The level (0..1) of the sound a call receives and decodes.
double receivedLevel(SipCall *call)
{
    // The audioLevel of every audio inbound report, summed; with the single inbound audio stream
    // of these calls it is that stream's level, which the tests require above 0.1.
    return audioStat(call, QStringLiteral("inbound-rtp"), QStringLiteral("audioLevel"));
}

// What a call captures (its local streams' tracks).
std::vector<std::shared_ptr<MediaTrack>> localTracks(SipCall *call)
{
    // Gathers every track of every local stream; an absent call or peer connection gives an empty
    // list. Holding the shared pointers keeps the tracks alive after the call goes, so their
    // stopped state can still be read.
    std::vector<std::shared_ptr<MediaTrack>> tracks;
    if (call && call->peerConnection())
        for (const auto &stream : call->peerConnection()->localStreams())
            for (const auto &track : stream->tracks())
                tracks.push_back(track);
    return tracks;
}

// The loudest sample of a 16-bit PCM WAV file; -1 when it holds no samples.
int loudestSample(const QString &wavFile)
{
    QFile file(wavFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    // Takes the first "data" bytes anywhere in the file instead of walking the chunks, and reads
    // from 8 bytes past it (the 4-byte id and 4-byte length) up to the end of the file, whatever
    // length the chunk gives.
    const qsizetype data = bytes.indexOf("data");
    // No "data" marker, or nothing after its 8-byte header, gives -1; a data section holding only
    // silence gives 0 instead.
    if (data < 0 || bytes.size() <= data + 8)
        return -1;
    int loudest = 0;
    // Bytes are paired as little-endian 16-bit samples, and the i + 1 bound skips a trailing odd
    // byte; channels are not told apart, so every channel's samples count.
    for (qsizetype i = data + 8; i + 1 < bytes.size(); i += 2) {
        const auto sample = qint16(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8));
        // The absolute value is taken in int, so a sample of -32768 yields 32768 rather than
        // overflowing qint16.
        loudest = std::max(loudest, std::abs(int(sample)));
    }
    return loudest;
}

// Captures still open on a phone with the signalling-only engine.
int liveCaptures(Phone &phone) { return static_cast<SignallingOnlyMedia &>(phone.media.backend()).liveCaptures(); }

// In these rig calls the record's name is expected to equal its number. An unanswered call must
// record 0 seconds; the length of an answered call is left to the caller. A failed QCOMPARE
// returns from this helper only, and the test that called it carries on after the failure is
// recorded.
void compareRecord(const CallRecord &record, const QString &number, bool incoming, bool answered)
{
    QCOMPARE(record.number, number);
    QCOMPARE(record.name, number);
    QCOMPARE(record.incoming, incoming);
    QCOMPARE(record.answered, answered);
    if (!answered)
        QCOMPARE(record.seconds, qint64(0));
}

} // namespace

// QtTest runs each private slot as a test function, against the rig's server, and calls cleanup
// after each one; dialTrail_data supplies the rows for dialTrail.
class TestCalls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // processEvents alone does not run deletions queued with deleteLater at this level, so these
    // are flushed first; phones and calls of one test then cannot outlive it into the next.
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // A calls B; B rings and A hears ringback, B's call screen answers, both reach Confirmed, A
    // hangs up, and each side keeps one answered record with nothing missed.
    void answeredAndHungUp()
    {
        auto a = registeredPhone(QStringLiteral("1001"));
        auto b = registeredPhone(QStringLiteral("1002"));
        // The sessions are taken once and reused: each stays while the call under it comes and
        // goes, hasCall telling which.
        CallSession &callA = *a->state->call();
        CallSession &callB = *b->state->call();

        dial(*a, QStringLiteral("1002"));
        // The INVITE travels through the server, so B's ringing is polled for up to 10 s rather
        // than checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(callB.ringingIn(), 10000);
        QCOMPARE(b->line().status(), QStringLiteral("Incoming voice call from 1001"));
        QVERIFY(b->logged(QStringLiteral("Incoming voice call from 1001")));
        QVERIFY(b->state->tones()->ringing());
        QCOMPARE(callB.callSubtitle(), QStringLiteral("Incoming voice call"));
        QCOMPARE(callB.remoteName(), QStringLiteral("1001"));
        // Ringback on A needs the ringing reply to travel back, so it has its own wait after B
        // already rings.
        QTRY_VERIFY_WITH_TIMEOUT(a->state->tones()->ringback(), 10000);
        QCOMPARE(callA.callSubtitle(), QStringLiteral("Ringing…"));
        QCOMPARE(a->line().status(), QStringLiteral("Calling 1002…"));
        // Each step must be a whole line of the caller's log, in any order; a missing one fails
        // with its own text as the message.
        for (const QString &step : {QStringLiteral("CALL 1/5 dial pressed"), QStringLiteral("CALL 2/5 normalised to 1002"),
                                    QStringLiteral("Calling 1002"),
                                    QStringLiteral("CALL 3/5 requesting microphone + building the offer"),
                                    QStringLiteral("CALL 4/5 INVITE handed to the SIP stack"),
                                    QStringLiteral("CALL 5/5 call object created (outgoing)"),
                                    QStringLiteral("Far end ringing")})
            QVERIFY2(plainLog(*a).contains(step), qPrintable(step));
        QVERIFY(b->logged(QStringLiteral("CALL 5/5 call object created (incoming)")));

        // The call screen reads the ringing call and answers it.
        CallViewState screen;
        // The view state is given all four of B's models; its answer action goes through trigger,
        // the path the call screen takes, not CallSession::answer.
        screen.setSession(b->state->call());
        screen.setControls(b->state->controls());
        screen.setVideo(b->state->video());
        screen.setLine(b->state->line());
        QVERIFY(screen.ringingIn());
        QCOMPARE(screen.subtitle(), QStringLiteral("Incoming voice call"));
        QCOMPARE(screen.avatarName(), QStringLiteral("1001"));
        screen.trigger(QStringLiteral("answer"));
        // Each side is waited for on its own, up to 10 s, before both are checked for the in-call
        // status, silent tones and a set start time.
        QTRY_COMPARE_WITH_TIMEOUT(callA.callState(), CallState::Confirmed, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(callB.callState(), CallState::Confirmed, 10000);
        for (Phone *p : {a.get(), b.get()}) {
            QCOMPARE(p->line().status(), QStringLiteral("In call"));
            QVERIFY(p->logged(QStringLiteral("Call answered")));
            QVERIFY(!p->state->tones()->ringing());
            QVERIFY(!p->state->tones()->ringback());
            QVERIFY(p->state->call()->callStart().has_value());
        }
        QVERIFY(b->logged(QStringLiteral("Answer sent")));
        QVERIFY(!callB.ringingIn());
        // The timer reads mm:ss; waiting for 00:01 lets at least a second pass, which the answered
        // record's length is checked against further down.
        QTRY_COMPARE_WITH_TIMEOUT(callA.timerText(), QStringLiteral("00:01"), 3000);

        // Hanging up is logged at once; the ending on both sides is awaited below.
        callA.hangup();
        QVERIFY(a->logged(QStringLiteral("Hang up sent")));
        for (Phone *p : {a.get(), b.get()}) {
            // Once the call is gone, each side must be back to Registered with no remote name, one
            // answered record, no missed count and no capture left open on the signalling-only
            // engine.
            QTRY_VERIFY_WITH_TIMEOUT(!p->state->call()->hasCall(), 10000);
            QCOMPARE(p->state->call()->callState(), CallState::Ended);
            QVERIFY(p->logged(QStringLiteral("Call ended")));
            QCOMPARE(p->line().status(), QStringLiteral("Registered"));
            QCOMPARE(p->state->call()->remoteName(), QString());
            QCOMPARE(p->state->history()->count(), 1);
            QCOMPARE(p->state->history()->missedCount(), 0);
            QCOMPARE(liveCaptures(*p), 0);
        }
        // first() is this call's record, the only one: outgoing on A, incoming on B, both
        // answered.
        compareRecord(a->state->history()->history().first(), QStringLiteral("1002"), false, true);
        compareRecord(b->state->history()->history().first(), QStringLiteral("1001"), true, true);
        QVERIFY(a->state->history()->history().first().seconds >= 1);

        // Hanging up again has nothing to end.
        callA.hangup();
        // A second hang-up finds no active call and only logs that.
        QVERIFY(a->logged(QStringLiteral("Hang up pressed with no active call")));
    }

    // Two softphones with the WebRTC engine: sound goes both ways, and
    // hanging up stops every capture on both sides.
    void audioBothWaysThenEveryCaptureStops()
    {
        // Each phone gets its own WebRTC engine; the other tests use the signalling-only engine
        // that liveCaptures reads.
        auto a = registeredPhone(QStringLiteral("1001"), webrtcMedia());
        auto b = registeredPhone(QStringLiteral("1002"), webrtcMedia());
        dial(*a, QStringLiteral("1002"));
        QTRY_VERIFY_WITH_TIMEOUT(b->state->call()->ringingIn(), 10000);
        b->state->call()->answer();
        // The first call of a process may wait for the engine's certificate.
        const auto logs = [&] { return plainLog(*a).join(u'\n') + u'\n' + plainLog(*b).join(u'\n'); };
        // Up to 20 s, with both phones' logs as the failure message.
        QTRY_VERIFY2_WITH_TIMEOUT(a->state->call()->callState() == CallState::Confirmed, qPrintable(logs()), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(b->state->call()->callState(), CallState::Confirmed, 10000);

        // QPointer turns null if a call object is deleted during the waits, so audioStat then sees
        // null and reports 0.
        QPointer<SipCall> callA = qobject_cast<SipCall *>(a->state->call()->call());
        QPointer<SipCall> callB = qobject_cast<SipCall *>(b->state->call()->call());
        QVERIFY(callA && callB);
        const QString in = QStringLiteral("inbound-rtp");
        const QString out = QStringLiteral("outbound-rtp");
        // More than 20 audio packets received on each side shows media flowing both ways, not only
        // set up.
        QTRY_VERIFY_WITH_TIMEOUT(audioCount(callA, in, QStringLiteral("packetsReceived")) > 20
                                     && audioCount(callB, in, QStringLiteral("packetsReceived")) > 20,
                                 10000);
        QVERIFY(audioCount(callA, out, QStringLiteral("packetsSent")) > 0);
        QVERIFY(audioCount(callB, out, QStringLiteral("packetsSent")) > 0);
        // Each side decodes the other's test tone.
        QTRY_VERIFY_WITH_TIMEOUT(receivedLevel(callA) > 0.1 && receivedLevel(callB) > 0.1, 5000);

        std::vector<std::shared_ptr<MediaTrack>> captures = localTracks(callA);
        for (const auto &track : localTracks(callB))
            captures.push_back(track);
        // A voice call captures one microphone on each side, so two tracks in all, all running
        // until the hang-up.
        QCOMPARE(captures.size(), std::size_t(2));
        for (const auto &track : captures)
            QVERIFY(!track->stopped());

        // The collected tracks are held past the end of the call, so every one can be checked as
        // stopped once neither side has a call.
        a->state->call()->hangup();
        QTRY_VERIFY_WITH_TIMEOUT(!a->state->call()->hasCall() && !b->state->call()->hasCall(), 10000);
        for (const auto &track : captures)
            QVERIFY(track->stopped());
        compareRecord(a->state->history()->history().first(), QStringLiteral("1002"), false, true);
        compareRecord(b->state->history()->history().first(), QStringLiteral("1001"), true, true);
    }

    // A video call between two softphones with the engine's test camera:
    // each side picks the camera, sends its pictures and draws the other's;
    // the end of the call clears both surfaces and closes the cameras.
    void videoCallShowsBothPictures()
    {
        auto a = registeredPhone(QStringLiteral("1001"), webrtcMedia());
        auto b = registeredPhone(QStringLiteral("1002"), webrtcMedia());
        // The third argument asks for a video call, as the video column does in dialTrail.
        dial(*a, QStringLiteral("1002"), true);
        QTRY_VERIFY_WITH_TIMEOUT(b->state->call()->ringingIn(), 10000);
        QVERIFY(b->logged(QStringLiteral("Incoming video call from 1001")));
        b->state->call()->answerVideo();
        const auto logs = [&] { return plainLog(*a).join(u'\n') + u'\n' + plainLog(*b).join(u'\n'); };
        QTRY_VERIFY2_WITH_TIMEOUT(a->state->call()->callState() == CallState::Confirmed, qPrintable(logs()), 20000);
        for (Phone *phone : {a.get(), b.get()}) {
            const QStringList log = plainLog(*phone);
            // Each side's log must show the test pattern camera chosen, and its user agent must
            // prefer the test:videotestsrc camera.
            QVERIFY2(std::any_of(log.begin(), log.end(),
                                 [](const QString &l) { return l.startsWith(QLatin1String("Camera: Test pattern (found: Test pattern")); }),
                     qPrintable(log.join(u'\n')));
            QCOMPARE(phone->line().ua().preferredCamera(), QStringLiteral("test:videotestsrc"));
        }
        QVERIFY(b->logged(QStringLiteral("Answer sent with video")));

        for (Phone *phone : {a.get(), b.get()}) {
            CallVideo *video = phone->state->video();
            QVERIFY(video->video());
            // Both renderers must show pictures within 10 s; the received frame is 640x480, the
            // size the statistics lines below also expect.
            QTRY_VERIFY_WITH_TIMEOUT(video->remoteRenderer().showing() && video->localRenderer().showing(), 10000);
            QCOMPARE(video->remoteRenderer().frame().size(), QSize(640, 480));
        }
        // Captures are read from A only: its microphone and its camera.
        const std::vector<std::shared_ptr<MediaTrack>> captures = localTracks(qobject_cast<SipCall *>(a->state->call()->call()));
        QCOMPARE(captures.size(), std::size_t(2)); // the microphone and the camera

        // The statistics add a video line to each 5 s sample: the first has
        // no earlier sample to take a rate from, the second the rates of the
        // pictures flowing both ways.
        static const QRegularExpression videoLine(QStringLiteral(
            R"(^VIDEO out 640x480 \d+fps (\?|\d+)kbps limit=\S+( est=\d+kbps)? \| in 640x480 \d+fps (\?|\d+)kbps lost=[\d?]+ nack=[\d?]+ pli=[\d?]+$)"));
        // Statistics samples come every 5 s, so two video lines per phone may take up to 20 s.
        for (Phone *phone : {a.get(), b.get()}) {
            const auto videoLines = [phone] { return loggedLines(*phone, QLatin1String("VIDEO out ")); };
            QTRY_VERIFY2_WITH_TIMEOUT(videoLines().size() >= 2, qPrintable(logs()), 20000);
            // In the pattern, group 1 is the sent rate, group 2 the optional estimate and group 3
            // the received rate; each rate is a number or "?".
            const QRegularExpressionMatch first = videoLine.match(videoLines().at(0));
            const QRegularExpressionMatch second = videoLine.match(videoLines().at(1));
            QVERIFY2(first.hasMatch() && second.hasMatch(), qPrintable(videoLines().join(u'\n')));
            // The first sample has no earlier one to take rates from, so both rates are "?".
            QCOMPARE(first.captured(1), QStringLiteral("?"));
            QCOMPARE(first.captured(3), QStringLiteral("?"));
            // toInt reads "?" as 0, so this passes only when the second sample has real sent and
            // received rates above zero.
            QVERIFY2(second.captured(1).toInt() > 0 && second.captured(3).toInt() > 0, qPrintable(videoLines().join(u'\n')));
        }

        // B ends the call this time; both surfaces must stop showing, the video flag drop, and A's
        // microphone and camera stop.
        b->state->call()->hangup();
        QTRY_VERIFY_WITH_TIMEOUT(!a->state->call()->hasCall() && !b->state->call()->hasCall(), 10000);
        for (Phone *phone : {a.get(), b.get()}) {
            QVERIFY(!phone->state->video()->remoteRenderer().showing());
            QVERIFY(!phone->state->video()->localRenderer().showing());
            QVERIFY(!phone->state->video()->video());
        }
        for (const auto &track : captures)
            QVERIFY(track->stopped());
    }

    // The callee ignores the call (it keeps ringing at the SIP level), then
    // the caller gives up: a missed call on one side, an unanswered outgoing
    // call on the other.
    void ignoredThenCallerGivesUp()
    {
        auto a = registeredPhone(QStringLiteral("1001"));
        auto b = registeredPhone(QStringLiteral("1002"));
        dial(*a, QStringLiteral("1002"));
        QTRY_VERIFY_WITH_TIMEOUT(b->state->call()->ringingIn(), 10000);

        // Ignoring silences this device only; the call stays up at the SIP level with the subtitle
        // Ignored.
        b->state->call()->ignore();
        QVERIFY(b->logged(QStringLiteral("Call ignored on this device - still ringing elsewhere")));
        QVERIFY(!b->state->tones()->ringing());
        QCOMPARE(b->state->call()->callSubtitle(), QStringLiteral("Ignored"));
        QVERIFY(b->state->call()->callUp());

        // A still hears ringback, then gives up while B has not answered.
        QTRY_VERIFY_WITH_TIMEOUT(a->state->tones()->ringback(), 10000);
        a->state->call()->hangup();
        // B's call is awaited ending first, then A's.
        QTRY_VERIFY_WITH_TIMEOUT(!b->state->call()->hasCall(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!a->state->call()->hasCall(), 10000);

        // A's unanswered outgoing call is not missed; B's unanswered incoming call counts as one
        // missed, shows as a badge of 1 on Recents, and leaves the ignored flag cleared.
        compareRecord(a->state->history()->history().first(), QStringLiteral("1002"), false, false);
        QCOMPARE(a->state->history()->missedCount(), 0);
        compareRecord(b->state->history()->history().first(), QStringLiteral("1001"), true, false);
        QCOMPARE(b->state->history()->missedCount(), 1);
        QCOMPARE(b->state->navigation()->badgeFor(Navigation::Recents), 1);
        QVERIFY(!b->state->call()->ignored());
        QCOMPARE(liveCaptures(*a), 0);
    }

    // What the trail says for what was typed; the rig knows none of these
    // numbers, so each call fails at the server.
    void dialTrail_data()
    {
        // Each row gives the typed text, whether video was asked for, and the log lines that must
        // appear.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QStringList>("lines");
        // The trail shows the normalised number and, when it differs, the typed form too.
        QTest::newRow("national number") << "(087) 123-4567" << false
                                         << QStringList{"CALL 2/5 normalised to +353871234567",
                                                        "Calling +353871234567 (typed as (087) 123-4567)",
                                                        "CALL 3/5 requesting microphone + building the offer"};
        // Video to a service number falls back to a voice call, logged as such.
        QTest::newRow("video to a service number")
            << "6001" << true
            << QStringList{"Video is only for calls between app users - calling 6001 as a voice call", "Calling 6001",
                           "CALL 3/5 requesting microphone + building the offer"};
        // The signalling-only engine knows no camera.
        QTest::newRow("video to an app line")
            << "2001" << true
            << QStringList{"CALL 3/5 requesting microphone + camera, building a video offer", "No camera found on this computer"};
        // Only spaces and dashes leave nothing to dial, so the trail stops right after step 1.
        QTest::newRow("nothing to dial") << "  -- " << false
                                         << QStringList{"CALL 1/5 dial pressed", "CALL aborted - nothing to dial"};
    }

    void dialTrail()
    {
        QFETCH(QString, typed);
        QFETCH(bool, video);
        QFETCH(QStringList, lines);
        auto phone = registeredPhone(QStringLiteral("1003"));
        dial(*phone, typed, video);
        // Each line is waited for up to 5 s as a whole log line; their order is not checked.
        for (const QString &line : lines)
            QTRY_VERIFY2_WITH_TIMEOUT(plainLog(*phone).contains(line), qPrintable(line), 5000);
        // An aborted dial ends the row here with no history record; every other row goes on to the
        // server's refusal.
        if (lines.last().startsWith(QLatin1String("CALL aborted"))) {
            QVERIFY(!plainLog(*phone).contains(QStringLiteral("CALL 2/5"), Qt::CaseSensitive));
            QCOMPARE(phone->state->history()->count(), 0);
            return;
        }
        // The server refuses the unknown number; the failure is recorded.
        QTRY_VERIFY_WITH_TIMEOUT(phone->logged(QStringLiteral("Call failed")), 10000);
        // After the refusal the call must be gone with one history record, no video and no open
        // capture.
        QTRY_VERIFY_WITH_TIMEOUT(!phone->state->call()->hasCall(), 5000);
        QCOMPARE(phone->state->history()->count(), 1);
        QVERIFY(!phone->state->video()->video());
        QCOMPARE(liveCaptures(*phone), 0);
    }

    void roomTurnsIntoARoomCall()
    {
        auto phone = registeredPhone(QStringLiteral("1003"));
        QSignalSpy changes(phone->state->controls(), &InCallControls::changed);
        // Dialling 8001 sets the room call number by the time dial returns.
        dial(*phone, QStringLiteral("8001"));
        QVERIFY(plainLog(*phone).contains(QStringLiteral("CALL 2/5 normalised to 8001")));
        QCOMPARE(phone->state->controls()->roomCallNumber(), QStringLiteral("8001"));
        // The call ends by itself within 10 s, with nothing done by the test, and the room number
        // is then cleared.
        QTRY_VERIFY_WITH_TIMEOUT(!phone->state->call()->hasCall(), 10000);
        QCOMPARE(phone->state->controls()->roomCallNumber(), QString());
    }

    void callWhileNotRegisteredReconnectsFirst()
    {
        // A phone that was filled in but never registered.
        Phone phone;
        phone.fill(QStringLiteral("1001"), passwordOf(QStringLiteral("1001")));
        dial(phone, QStringLiteral("1002"));
        // The reconnect is logged as soon as the press is made.
        QVERIFY(phone.logged(QStringLiteral("Not registered yet - reconnecting before this call can go out")));
        // The wait ends once the user agent has started. The registration
        // usually comes later, and then this press stops here; when it came
        // first, the call goes out.
        const QString stillNot = QStringLiteral("Still not registered. Check the connection and try again.");
        const QString dialled = QStringLiteral("CALL 1/5 dial pressed");
        // Either outcome ends the wait: the press gave up, or it went out.
        QTRY_VERIFY_WITH_TIMEOUT(phone.logged(stillNot) || phone.logged(dialled), 10000);
        // When the press gave up, no dial step was logged; after registering, a second press must
        // start the dial trail.
        if (phone.logged(stillNot)) {
            QVERIFY(!phone.logged(dialled));
            QTRY_VERIFY_WITH_TIMEOUT(phone.line().registered(), 10000);
            dial(phone, QStringLiteral("1002"));
            QVERIFY(phone.logged(dialled));
        }
        // Registered at the end whichever way the race went.
        QVERIFY(phone.line().registered());
    }

    // An independent phone (baresip, line 1003 over UDP) calls and hangs up
    // before the call is answered.
    void missedCallFromAnotherPhone()
    {
        auto phone = registeredPhone(QStringLiteral("1001"));
        Baresip far;
        // An empty text means baresip started; otherwise the text is the failure message.
        const QString error = far.start(QStringLiteral("1003"), passwordOf(QStringLiteral("1003")), rig("TELLWICK_RIG_UDP"),
                                        rig("TELLWICK_RIG_DOMAIN"));
        QVERIFY2(error.isEmpty(), qPrintable(error));

        far.command(QStringLiteral("dial"), aor(QStringLiteral("1001")));
        CallSession &call = *phone->state->call();
        QTRY_VERIFY_WITH_TIMEOUT(call.ringingIn(), 10000);
        QCOMPARE(phone->line().status(), QStringLiteral("Incoming voice call from 1003"));
        QVERIFY(phone->logged(QStringLiteral("Incoming voice call from 1003")));
        QVERIFY(phone->logged(QStringLiteral("CALL 5/5 call object created (incoming)")));
        QCOMPARE(call.callSubtitle(), QStringLiteral("Incoming voice call"));
        QCOMPARE(call.remoteName(), QStringLiteral("1003"));
        QVERIFY(phone->state->tones()->ringing());
        // baresip must see its own call ringing before it hangs up.
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_RINGING")));

        // The caller hangs up before any answer: one incoming unanswered record, a missed count of
        // 1, ringing stopped and the line back to Registered.
        far.command(QStringLiteral("hangup"));
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 10000);
        QVERIFY(!phone->state->tones()->ringing());
        QCOMPARE(phone->state->history()->count(), 1);
        compareRecord(phone->state->history()->history().first(), QStringLiteral("1003"), true, false);
        QCOMPARE(phone->state->history()->missedCount(), 1);
        QCOMPARE(phone->line().status(), QStringLiteral("Registered"));
    }

    // The softphone (WebRTC) calls baresip (plain RTP over UDP) through
    // Kamailio and rtpengine: baresip answers, sound goes both ways, keypad
    // digits reach it as telephone events, and a BYE from either side ends
    // the call on both.
    void callsAnotherPhoneThroughTheMediaBridge()
    {
        // Two calls in turn on the same session, the first ended by us and the second by baresip;
        // both end up in the history.
        auto phone = registeredPhone(QStringLiteral("1001"), webrtcMedia());
        Baresip far;
        const QString error = far.start(QStringLiteral("1003"), passwordOf(QStringLiteral("1003")), rig("TELLWICK_RIG_UDP"),
                                        rig("TELLWICK_RIG_DOMAIN"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        CallSession &call = *phone->state->call();

        // Our BYE.
        dial(*phone, QStringLiteral("1003"));
        QTRY_COMPARE_WITH_TIMEOUT(call.callState(), CallState::Confirmed, 20000);
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_ESTABLISHED")));
        QPointer<SipCall> sip = qobject_cast<SipCall *>(call.call());
        const QString in = QStringLiteral("inbound-rtp");
        // More than 20 packets each way on the first call.
        QTRY_VERIFY_WITH_TIMEOUT(audioCount(sip, in, QStringLiteral("packetsReceived")) > 20, 10000);
        QVERIFY(audioCount(sip, QStringLiteral("outbound-rtp"), QStringLiteral("packetsSent")) > 20);
        // What we decode is baresip's tone.
        QTRY_VERIFY_WITH_TIMEOUT(receivedLevel(sip) > 0.1, 5000);

        // Keypad presses during the call go out as telephone events.
        for (const QString &key : {QStringLiteral("5"), QStringLiteral("#")})
            phone->state->dialling()->press(key);
        QVERIFY2(phone->logged(QStringLiteral("DTMF 5")), qPrintable(plainLog(*phone).join(u'\n')));
        // baresip reports each digit as a CALL_DTMF_START event, and they must arrive as 5 then #,
        // in pressing order.
        QTRY_COMPARE_WITH_TIMEOUT(far.eventTypes().count(QStringLiteral("CALL_DTMF_START")), 2, 5000);
        QStringList keys;
        for (const QJsonObject &e : far.events())
            if (e.value(QStringLiteral("type")).toString() == QLatin1String("CALL_DTMF_START"))
                keys << e.value(QStringLiteral("param")).toString();
        QCOMPARE(keys, (QStringList{"5", "#"}));

        call.hangup();
        // After our BYE, baresip must report the call closed before our side is checked.
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 5000);
        // What baresip heard of us is our test tone, not silence.
        QTRY_VERIFY_WITH_TIMEOUT(loudestSample(far.heardFile()) > 1000, 5000);

        // Their BYE.
        dial(*phone, QStringLiteral("1003"));
        QTRY_COMPARE_WITH_TIMEOUT(call.callState(), CallState::Confirmed, 20000);
        const auto captures = localTracks(qobject_cast<SipCall *>(call.call()));
        // A voice call captures the microphone only, which must be stopped once baresip's BYE ends
        // the call.
        QCOMPARE(captures.size(), std::size_t(1));
        far.command(QStringLiteral("hangup"));
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 10000);
        QCOMPARE(call.callState(), CallState::Ended);
        // Both calls are recorded, so the history holds two.
        QCOMPARE(phone->state->history()->count(), 2);
        QVERIFY(captures.front()->stopped());
    }

    // A call moved to a conference room joins it 1.2 s after it ended.
    void endedCallJoinsItsPendingRoom()
    {
        auto a = registeredPhone(QStringLiteral("1001"));
        auto b = registeredPhone(QStringLiteral("1002"));
        dial(*a, QStringLiteral("1002"));
        QTRY_VERIFY_WITH_TIMEOUT(b->state->call()->ringingIn(), 10000);
        b->state->call()->answer();
        QTRY_COMPARE_WITH_TIMEOUT(a->state->call()->callState(), CallState::Confirmed, 10000);

        // The room is set as pending on A while the call is up; B then hangs up.
        a->state->controls()->setPendingRoom(QStringLiteral("8001"));
        b->state->call()->hangup();
        QTRY_VERIFY_WITH_TIMEOUT(a->logged(QStringLiteral("Call ended")), 10000);
        // Read right after Call ended is logged, the join has not happened yet, so it comes later.
        QVERIFY(!a->logged(QStringLiteral("Joining conference room")));
        QTRY_VERIFY_WITH_TIMEOUT(a->logged(QStringLiteral("Joining conference room 8001")), 5000);
        // The join dials 8001 through the normal trail and then clears the pending room.
        QVERIFY(plainLog(*a).contains(QStringLiteral("CALL 2/5 normalised to 8001")));
        QCOMPARE(a->state->controls()->pendingRoom(), std::nullopt);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, with no GUI, and runs every test slot of
// TestCalls.
QTEST_GUILESS_MAIN(TestCalls)
#include "tst_calls.moc"
