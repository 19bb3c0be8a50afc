// A call on a line of its own making: the call's context records what the
// call asks of the core and tells the listener, and the signalling-only
// backend stands in for the media (it answers at once). What the core and
// a real server make of it is in tests/integration/line.

#include "media/signallingonlymedia.h"
#include "sip/callcontext.h"
#include "sip/sipcall.h"

#include <QtTest>

#include <optional>

using namespace tellwick;

namespace {

// Local id the outgoing call is created with (2 to the 62nd), distinct from kCoreId. Once the
// INVITE goes out, placing swaps it for kCoreId through renumber.
constexpr std::uint64_t kLocalId = 1ull << 62;
// Id the fake core returns from invite and that incoming calls are built with. Every recorded
// command ends with it, as in "answer 7".
constexpr std::uint64_t kCoreId = 7;

// Maps a state to the word the tests compare in FakeLine::states. None, and any value outside the
// switch, falls through to "none".
QString stateName(CallState state)
{
    switch (state) {
    case CallState::CallInitiation: return QStringLiteral("initiation");
    case CallState::Connecting: return QStringLiteral("connecting");
    case CallState::Progress: return QStringLiteral("progress");
    case CallState::Accepted: return QStringLiteral("accepted");
    case CallState::Confirmed: return QStringLiteral("confirmed");
    case CallState::Stream: return QStringLiteral("stream");
    case CallState::Hold: return QStringLiteral("hold");
    case CallState::Unhold: return QStringLiteral("unhold");
    case CallState::Muted: return QStringLiteral("muted");
    case CallState::Unmuted: return QStringLiteral("unmuted");
    case CallState::Refer: return QStringLiteral("refer");
    case CallState::Failed: return QStringLiteral("failed");
    case CallState::Ended: return QStringLiteral("ended");
    case CallState::None: break;
    }
    return QStringLiteral("none");
}

// The line: a core that holds one call and writes down every command, and a
// listener that writes down every event.
struct FakeLine final : CallContext
{
    // Signalling-only media. Tests make its captures fail with failCaptures and count open ones
    // with liveCaptures.
    SignallingOnlyMedia backend;
    QString camera;
    QString lineDomain = QStringLiteral("voice.example.com");
    VideoConsentHook consent;
    // While false, every query and command behaves as with no line: false, nullopt or an empty
    // SDP, and nothing is recorded.
    bool started = true;
    // Reported by hasCall for any id; the fake holds a single call.
    bool inCore = true;      // hasCall
    bool confirmed = false;  // established
    // Return value of every recorded command. false models the core refusing the request.
    bool accepts = true;     // answers commands with true
    // What invite returns. nullopt models the core refusing the INVITE, which is still recorded.
    std::optional<std::uint64_t> inviteGives = kCoreId;
    std::string peerSdp;
    // Runs on each event, as a listener that calls back in would.
    std::function<void(SipCall &, const CallEvent &)> onEvent;

    // Each command as "name id", for example "reject 488 Not Acceptable Here 7". Commands are
    // recorded only while started is true.
    QStringList commands;
    QStringList states;
    QString lastCause;
    // One (previous, new) pair per renumber call, in call order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> renumbered;
    bool forgotten = false;
    // Counted so tests can require the core to be pumped after placing a call and after a
    // transfer.
    int pumps = 0;

    bool lineStarted() const override { return started; }
    bool hasCall(std::uint64_t) const override { return started && inCore; }
    bool established(std::uint64_t) const override { return started && confirmed; }
    std::string remoteSdp(std::uint64_t) const override { return started ? peerSdp : std::string(); }
    // When the line is stopped, invite returns before recording anything. Otherwise the target is
    // recorded and inviteGives returned, so a refused INVITE still appears in commands.
    std::optional<std::uint64_t> invite(std::string_view target, std::string_view) override
    {
        if (!started)
            return std::nullopt;
        commands << QStringLiteral("invite ") + QString::fromUtf8(target.data(), qsizetype(target.size()));
        return inviteGives;
    }
    bool answer(std::uint64_t call, std::string_view sdp) override
    {
        // lastAnswer is set before command runs, so it holds the SDP even when the line is stopped
        // and nothing is recorded.
        lastAnswer = QString::fromUtf8(sdp.data(), qsizetype(sdp.size()));
        return command(QStringLiteral("answer"), call);
    }
    bool hangup(std::uint64_t call) override { return command(QStringLiteral("hangup"), call); }
    bool reject(std::uint64_t call, int status, std::string_view reason) override
    {
        return command(QStringLiteral("reject %1 ").arg(status) + QString::fromUtf8(reason.data(), qsizetype(reason.size())), call);
    }
    bool reoffer(std::uint64_t call, std::string_view) override { return command(QStringLiteral("reoffer"), call); }
    bool answerOffer(std::uint64_t call, std::string_view sdp) override
    {
        lastAnswer = QString::fromUtf8(sdp.data(), qsizetype(sdp.size()));
        return command(QStringLiteral("answerOffer"), call);
    }
    bool rejectOffer(std::uint64_t call) override { return command(QStringLiteral("rejectOffer"), call); }
    bool refer(std::uint64_t call, std::string_view target) override
    {
        return command(QStringLiteral("refer ") + QString::fromUtf8(target.data(), qsizetype(target.size())), call);
    }
    void pump() override { ++pumps; }

    // The state and cause are recorded before onEvent runs. A listener that calls back into the
    // call therefore finds its own event already in states.
    void emitEvent(SipCall &call, const CallEvent &event) override
    {
        states << stateName(event.state);
        lastCause = event.cause;
        if (onEvent)
            onEvent(call, event);
    }
    void renumber(SipCall &, std::uint64_t previous, std::uint64_t id) override
    {
        renumbered.emplace_back(previous, id);
    }
    void forget(SipCall &) override { forgotten = true; }

    MediaBackend &media() override { return backend; }
    bool serverOnLoopback() const override { return false; }
    const QString &preferredCamera() const override { return camera; }
    const VideoConsentHook &videoConsentHook() const override { return consent; }
    const QString &domain() const override { return lineDomain; }

    QString lastAnswer;

private:
    // Shared by every command method. With the line stopped it records nothing and returns false;
    // otherwise it records "what id" and returns accepts.
    bool command(const QString &what, std::uint64_t call)
    {
        if (!started)
            return false;
        commands << QStringLiteral("%1 %2").arg(what).arg(call);
        return accepts;
    }
};

// Builds an incoming call under kCoreId from sip:1001 named "Front desk". It has not been
// answered, so it is still ringing.
std::unique_ptr<SipCall> incoming(FakeLine &line)
{
    return std::make_unique<SipCall>(line, kCoreId, CallDirection::Incoming,
                                      QStringLiteral("sip:1001@voice.example.com"), QStringLiteral("Front desk"));
}

} // namespace

class TestSipCall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Who calls is the peer's to say: the identity and the name a call
    // hands on carry no control characters and no more than 256 characters.
    void peerTextIsNeutralised_data()
    {
        QTest::addColumn<QString>("remoteUri");
        QTest::addColumn<QString>("remoteName");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "sip:1002@voice.example.com" << "Reception" << "1002" << "Reception";
        // Percent-escapes are decoded and control characters dropped: %0A, %1B and %00 vanish
        // while %5B becomes "[", leaving "1002[2Jx". A raw newline and escape in the name vanish
        // the same way.
        QTest::newRow("escaped line break, escape and NUL")
            << "sip:10%0A02%1B%5B2J%00x@voice.example.com" << "Re\ncep\u001btion" << "1002[2Jx" << "Reception";
        // The right-to-left override U+202E and the isolate U+2066 are removed from both the
        // identity and the name.
        QTest::newRow("bidirectional override")
            << "sip:%E2%80%AE1002@voice.example.com" << QString::fromUtf8("\u202eReception\u2066") << "1002"
            << "Reception";
        // A 1000-character user part and a 1000-character name are each cut to 256 characters.
        QTest::newRow("long user part") << "sip:" + QString(1000, u'9') + "@voice.example.com" << QString(1000, u'n')
                                        << QString(256, u'9') << QString(256, u'n');
    }

    void peerTextIsNeutralised()
    {
        QFETCH(QString, remoteUri);
        QFETCH(QString, remoteName);
        QFETCH(QString, identity);
        QFETCH(QString, name);
        FakeLine line;
        SipCall call(line, kCoreId, CallDirection::Incoming, remoteUri, remoteName);
        QCOMPARE(call.remoteIdentity(), identity);
        QCOMPARE(call.remoteDisplayName(), name);
    }

    // Placing: capture, offer, INVITE under the core's id; or a failure
    // that takes the call off the line with its cause.
    void placing_data()
    {
        QTest::addColumn<QString>("captureError");
        QTest::addColumn<bool>("lineStarted");
        QTest::addColumn<bool>("inviteRefused");
        QTest::addColumn<bool>("hangUpWhenConnecting");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QStringList>("commands");

        const QStringList invite{QStringLiteral("invite sip:1002@voice.example.com")};
        // Capture and offer succeed (stream, connecting), the single INVITE is recorded, and no
        // cause is set.
        QTest::newRow("goes out") << QString() << true << false << false
                                  << QStringList{"stream", "connecting"} << QString() << invite;
        // The cause says what is missing.
        QTest::newRow("no microphone") << QStringLiteral("Could not open the microphone: no sound server answers")
                                       << true << false << false << QStringList{"failed"}
                                       << QStringLiteral("Could not open the microphone: no sound server answers")
                                       << QStringList();
        // Capture and offer still happen, but invite returns nullopt without recording anything.
        // The call fails with "Connection Error" and no commands.
        QTest::newRow("line stopped") << QString() << false << false << false
                                      << QStringList{"stream", "connecting", "failed"}
                                      << QStringLiteral("Connection Error") << QStringList();
        // The INVITE is recorded, but the core's nullopt fails the call with "Connection Error".
        QTest::newRow("core refuses the INVITE") << QString() << true << true << false
                                                 << QStringList{"stream", "connecting", "failed"}
                                                 << QStringLiteral("Connection Error") << invite;
        // Hung up before the INVITE could leave: it never does.
        QTest::newRow("hung up while connecting") << QString() << true << false << true
                                                  << QStringList{"stream", "connecting", "failed"}
                                                  << QStringLiteral("Canceled") << QStringList();
    }
    void placing()
    {
        QFETCH(QString, captureError);
        QFETCH(bool, lineStarted);
        QFETCH(bool, inviteRefused);
        QFETCH(bool, hangUpWhenConnecting);
        QFETCH(QStringList, states);
        QFETCH(QString, cause);
        QFETCH(QStringList, commands);

        FakeLine line;
        // An empty text leaves capture working. A non-empty one makes capture fail, and the test
        // expects that exact text as the cause.
        line.backend.failCaptures(captureError);
        line.started = lineStarted;
        // Outgoing calls are not yet in the core before their INVITE, so hasCall is false while
        // placing.
        line.inCore = false; // not in the core before its INVITE
        if (inviteRefused)
            line.inviteGives = std::nullopt;
        // Hangs up from inside the Connecting event, before invite runs. hangup must report no
        // error and the INVITE must never be recorded; the call then fails with "Canceled".
        if (hangUpWhenConnecting)
            line.onEvent = [](SipCall &call, const CallEvent &e) {
                if (e.state == CallState::Connecting)
                    QCOMPARE(call.hangup(), QString());
            };
        SipCall call(line, kLocalId, CallDirection::Outgoing, QStringLiteral("sip:1002@voice.example.com"), {});
        // QCoro::waitFor drives placeWith to completion before any results are checked.
        QCoro::waitFor(call.placeWith(QStringLiteral("sip:1002@voice.example.com"), CallOptions{}));

        QCOMPARE(line.states, states);
        QCOMPARE(line.lastCause, cause);
        QCOMPARE(line.commands, commands);
        // A last state of "failed" means the call never went out. Such a call must be both ended
        // and forgotten by the line.
        const bool wentOut = states.last() != QLatin1String("failed");
        QCOMPARE(call.ended(), !wentOut);
        QCOMPARE(line.forgotten, !wentOut);
        if (wentOut) {
            // A call that went out carries the core's id, renamed exactly once from kLocalId, with
            // the core pumped and one microphone open.
            QCOMPARE(call.id(), kCoreId);
            QCOMPARE(line.renumbered.size(), size_t(1));
            QCOMPARE(line.renumbered.front(), std::make_pair(kLocalId, kCoreId));
            QVERIFY(line.pumps > 0);
            QCOMPARE(line.backend.liveCaptures(), 1);
        } else {
            QVERIFY(line.renumbered.empty());
            QCOMPARE(line.backend.liveCaptures(), 0); // a failed call leaves no microphone open
        }
    }

    // Answering: the answer to the peer's offer, or our offer when the
    // INVITE had none; a failure to answer refuses the call, so the caller
    // never rings on.
    void answering_data()
    {
        QTest::addColumn<QString>("peerSdp"); // "offer": a usable one
        QTest::addColumn<QString>("captureError");
        QTest::addColumn<bool>("lineStarted");
        QTest::addColumn<bool>("alreadyConfirmed");
        QTest::addColumn<bool>("coreAccepts");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("commands");

        const QString offer = QStringLiteral("offer");
        const QString cannot = QStringLiteral("the call cannot be answered in its state");
        // The peer's usable offer gets an answer through answer on id 7.
        QTest::newRow("answers the offer") << offer << QString() << true << false << true << QString() << QStringList{"answer 7"};
        QTest::newRow("no offer: ours goes in the 200") << QString() << QString() << true << false << true << QString()
                                                        << QStringList{"answer 7"};
        // An SDP that cannot be used is refused with a 488, and the error explains why.
        QTest::newRow("offer we cannot answer: 488") << QStringLiteral("garbage") << QString() << true << false << true
                                                     << QStringLiteral("not an SDP offer") << QStringList{"reject 488 Not Acceptable Here 7"};
        // The error says what is missing.
        QTest::newRow("no microphone: 500") << offer << QStringLiteral("no device") << true << false << true
                                            << QStringLiteral("no device") << QStringList{"reject 500 Server Internal Error 7"};
        // An established call cannot be answered: no command is sent, and the error matches the
        // one given when the core refuses.
        QTest::newRow("already established") << offer << QString() << true << true << true << cannot << QStringList();
        // The answer is sent, but the core returns false, which yields the same state error as an
        // established call.
        QTest::newRow("core refuses") << offer << QString() << true << false << false << cannot << QStringList{"answer 7"};
        // With the line stopped nothing is sent, and the error says the call is gone.
        QTest::newRow("line stopped") << offer << QString() << false << false << true << QStringLiteral("the call is gone")
                                      << QStringList();
    }
    void answering()
    {
        QFETCH(QString, peerSdp);
        QFETCH(QString, captureError);
        QFETCH(bool, lineStarted);
        QFETCH(bool, alreadyConfirmed);
        QFETCH(bool, coreAccepts);
        QFETCH(QString, error);
        QFETCH(QStringList, commands);

        FakeLine line;
        // "offer" stands for the usable SDP from fixedSdp(false). Other values go in as given,
        // with an empty string meaning the INVITE had no offer.
        line.peerSdp = (peerSdp == QLatin1String("offer") ? fixedSdp(false) : peerSdp).toStdString();
        line.backend.failCaptures(captureError);
        line.started = lineStarted;
        line.confirmed = alreadyConfirmed;
        line.accepts = coreAccepts;
        auto call = incoming(line);
        QCOMPARE(QCoro::waitFor(call->answer(CallOptions{})), error);
        QCOMPARE(line.commands, commands);
        // The connection is made by answering (once there is a microphone),
        // not by the call ringing in.
        QCOMPARE(call->peerConnection() != nullptr, !alreadyConfirmed && captureError.isEmpty());
        // The accepted state is reported exactly when answering succeeds.
        QCOMPARE(line.states.contains(QLatin1String("accepted")), error.isEmpty());
        if (error.isEmpty())
            QVERIFY(line.lastAnswer.startsWith(QLatin1String("v=0"))); // an answer, or our offer
        // value(0) yields an empty string when nothing was sent, so the microphone check runs only
        // when the call was refused.
        if (commands.value(0).startsWith(QLatin1String("reject")))
            QCOMPARE(line.backend.liveCaptures(), 0); // the microphone is let go
    }

    // The answer to our offer in a 200 comes in the ACK; none, or one we
    // cannot use, ends the call.
    void answerInTheAck_data()
    {
        QTest::addColumn<QString>("ackSdp");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("usable") << fixedSdp(false) << QStringList{"answer 7"};
        // Without an answer in the ACK, the call is hung up right after being answered.
        QTest::newRow("missing") << QString() << QStringList{"answer 7", "hangup 7"};
        QTest::newRow("unusable") << QStringLiteral("garbage") << QStringList{"answer 7", "hangup 7"};
    }
    void answerInTheAck()
    {
        QFETCH(QString, ackSdp);
        QFETCH(QStringList, commands);
        FakeLine line;
        // peerSdp stays empty, so answer puts our offer in the 200. The answer is then expected in
        // the ACK.
        auto call = incoming(line);
        QCOMPARE(QCoro::waitFor(call->answer(CallOptions{})), QString());
        // Marks the call established, as the core would once the ACK arrives.
        line.confirmed = true;
        QCoro::waitFor(call->onAckAnswer(ackSdp));
        QCOMPARE(line.commands, commands);
    }

    // A ringing incoming call has no media connection: one that is turned
    // away (a second call while one is up) never builds a pipeline.
    void turningAway_data()
    {
        QTest::addColumn<bool>("lineStarted");
        QTest::addColumn<bool>("established");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("commands");

        // A ringing call is refused in the core with 486 Busy Here on id 7.
        QTest::newRow("ringing: 486 in the core") << true << false << QString() << QStringList{"reject 486 Busy Here 7"};
        QTest::newRow("already established") << true << true
                                             << QStringLiteral("only a ringing incoming call can be turned away")
                                             << QStringList();
        QTest::newRow("line stopped") << false << false << QStringLiteral("the line is stopped") << QStringList();
    }
    void turningAway()
    {
        QFETCH(bool, lineStarted);
        QFETCH(bool, established);
        QFETCH(QString, error);
        QFETCH(QStringList, commands);

        FakeLine line;
        // A usable offer is present, yet the ringing call must still not build a connection.
        line.peerSdp = fixedSdp(false).toStdString();
        line.started = lineStarted;
        line.confirmed = established;
        auto call = incoming(line);
        QCOMPARE(call->peerConnection(), nullptr);
        QCOMPARE(call->reject(486, QStringLiteral("Busy Here")), error);
        QCOMPARE(line.commands, commands);
        QCOMPARE(call->peerConnection(), nullptr);
        // Turning a call away, successfully or not, leaves no microphone open.
        QCOMPARE(line.backend.liveCaptures(), 0);
    }

    // A bare number is completed with the line's domain; a transfer needs an
    // established call and a SIP address.
    void referTargets_data()
    {
        QTest::addColumn<bool>("established");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("commands");

        // Surrounding spaces are trimmed, and the bare number is completed with the line's domain.
        QTest::newRow("bare number") << true << QStringLiteral(" 1003 ") << QString()
                                     << QStringList{"refer sip:1003@voice.example.com 7"};
        QTest::newRow("sip address kept") << true << QStringLiteral("sip:1004@other.example") << QString()
                                          << QStringList{"refer sip:1004@other.example 7"};
        // The scheme is recognised in capitals, and the target is passed on as typed.
        QTest::newRow("sips in capitals kept") << true << QStringLiteral("SIPS:1005@other.example") << QString()
                                               << QStringList{"refer SIPS:1005@other.example 7"};
        // A scheme with nothing after it is refused, and the error quotes the target.
        QTest::newRow("not an address") << true << QStringLiteral("sip:")
                                        << QStringLiteral("\"sip:\" is not a SIP address") << QStringList();
        QTest::newRow("not established") << false << QStringLiteral("1003")
                                         << QStringLiteral("the call is not established yet") << QStringList();
    }
    void referTargets()
    {
        QFETCH(bool, established);
        QFETCH(QString, target);
        QFETCH(QString, error);
        QFETCH(QStringList, commands);

        FakeLine line;
        line.confirmed = established;
        auto call = incoming(line);
        QCOMPARE(call->refer(target), error);
        QCOMPARE(line.commands, commands);
        // The core is pumped only when the transfer was sent.
        QCOMPARE(line.pumps > 0, error.isEmpty());
    }

    void hangingUp_data()
    {
        QTest::addColumn<bool>("lineStarted");
        QTest::addColumn<bool>("coreAccepts");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("commands");

        // Hangs up in the core on id 7 with no error.
        QTest::newRow("ends in the core") << true << true << QString() << QStringList{"hangup 7"};
        // The hangup is sent, but the core returns false, which yields a state error.
        QTest::newRow("core refuses") << true << false << QStringLiteral("the call cannot be ended in its state")
                                      << QStringList{"hangup 7"};
        QTest::newRow("line stopped") << false << true << QStringLiteral("the line is stopped") << QStringList();
    }
    void hangingUp()
    {
        QFETCH(bool, lineStarted);
        QFETCH(bool, coreAccepts);
        QFETCH(QString, error);
        QFETCH(QStringList, commands);

        FakeLine line;
        line.peerSdp = fixedSdp(false).toStdString();
        auto call = incoming(line);
        QCOMPARE(QCoro::waitFor(call->answer(CallOptions{})), QString());
        // An answered call holds exactly one open capture, the microphone.
        QCOMPARE(line.backend.liveCaptures(), 1);
        // Clears the answer command so only what hangup sends is compared.
        line.commands.clear();
        line.started = lineStarted;
        line.accepts = coreAccepts;

        QCOMPARE(call->hangup(), error);
        QCOMPARE(line.commands, commands);
        QCOMPARE(line.backend.liveCaptures(), 0); // the microphone closes whatever the core says
    }

    // A peer's re-offer that wants our video starts the camera only when the
    // consent hook says yes; the offer is answered either way.
    void videoReoffer_data()
    {
        QTest::addColumn<int>("consent"); // -1: no hook, 0: no, 1: yes
        QTest::addColumn<bool>("cameraStarts");

        QTest::newRow("nobody decides") << -1 << false;
        QTest::newRow("declined") << 0 << false;
        QTest::newRow("accepted") << 1 << true;
    }
    void videoReoffer()
    {
        QFETCH(int, consent);
        QFETCH(bool, cameraStarts);

        FakeLine line;
        line.peerSdp = fixedSdp(false).toStdString();
        // Preferred camera the call would start if the peer's re-offer wants video and consent is
        // given.
        line.camera = QStringLiteral("v4l2:/dev/video2");
        // The hook answers synchronously, passing true only when consent is 1.
        if (consent >= 0)
            line.consent = [consent](std::function<void(bool)> answer) { answer(consent == 1); };
        auto call = incoming(line);
        QCOMPARE(QCoro::waitFor(call->answer(CallOptions{})), QString());
        // Clears what answering recorded so only the re-offer's effects are compared.
        line.commands.clear();
        line.states.clear();

        // fixedSdp(true) is a re-offer carrying video, arriving in a re-INVITE.
        QCoro::waitFor(call->onRemoteOffer(QStringLiteral("INVITE"), fixedSdp(true)));
        QCOMPARE(line.commands, QStringList{"answerOffer 7"});
        QCOMPARE(line.states.contains(QLatin1String("stream")), cameraStarts);
        // Our answer has a video section on port 40002 only when the camera started.
        QCOMPARE(line.lastAnswer.contains(QLatin1String("m=video 40002")), cameraStarts);
        // Counts captured video tracks still alive, skipping weak pointers that have expired. It
        // must be one when the camera starts and zero otherwise.
        int cameras = 0;
        for (const auto &t : line.backend.capturedTracks())
            if (auto track = t.lock(); track && track->kind() == QLatin1String("video"))
                ++cameras;
        QCOMPARE(cameras, cameraStarts ? 1 : 0);
    }

    // The events that end a call mark it ended before the listener hears of them.
    void endingEvents_data()
    {
        QTest::addColumn<CallState>("state");
        QTest::addColumn<bool>("ends");

        // Progress and Confirmed leave the call live.
        QTest::newRow("progress") << CallState::Progress << false;
        QTest::newRow("confirmed") << CallState::Confirmed << false;
        QTest::newRow("failed") << CallState::Failed << true;
        QTest::newRow("ended") << CallState::Ended << true;
    }
    void endingEvents()
    {
        QFETCH(CallState, state);
        QFETCH(bool, ends);

        FakeLine line;
        std::optional<bool> endedWhenHeard;
        // Records ended() at the moment the listener runs, which is what the test is about.
        line.onEvent = [&](SipCall &call, const CallEvent &) { endedWhenHeard = call.ended(); };
        auto call = incoming(line);
        // Reports the event as coming from the remote side, with no extra payload.
        call->report(CallEvent{state, CallOriginator::Remote, nullptr, {}});
        QVERIFY(endedWhenHeard.has_value());
        QCOMPARE(*endedWhenHeard, ends);
        // The ended flag stays set after the listener returns.
        QCOMPARE(call->ended(), ends);
    }
};

QTEST_GUILESS_MAIN(TestSipCall)
#include "tst_sipcall.moc"
