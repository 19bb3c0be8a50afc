// What a call can do while it is up, end to end: the softphone (the media
// engine as the program makes it, on the fixture's PulseAudio) in a call
// with baresip through the rig's Kamailio and rtpengine. Hold and resume,
// mute, the sound output, transfer by REFER, the move to a conference room,
// a second call while one is up, the ringtone and ringback on the sound
// server and the call's statistics, each judged by what the far ends do and
// hear or what the sound server plays.

#include "farsound.h"
#include "rigmedia.h"
#include "rigphone.h"
#include "soundcheck.h"

#include "call/callsession.h"
#include "call/calltones.h"
#include "call/incallcontrols.h"
#include "keypad/dialling.h"
#include "recents/callhistory.h"
#include "sip/sipcall.h"

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// baresip as rig line `line`, started or the test fails.
#define START_BARESIP(far, line)                                                                                      \
    do {                                                                                                             \
        const QString error_ = (far).start(line, passwordOf(line), rig("TELLWICK_RIG_UDP"), rig("TELLWICK_RIG_DOMAIN")); \
        QVERIFY2(error_.isEmpty(), qPrintable(error_));                                                              \
    } while (false)

// baresip for the calls it places or takes from another baresip: Opus
// only, as its tone plays at 48 kHz alone.
Baresip::Options opusOnly()
{
    Baresip::Options options;
    options.accountCodecs = QStringLiteral("opus/48000/2");
    return options;
}

// The media directions of an SDP ("sendrecv", "sendonly", ...), in order.
QStringList directionsOf(const std::string &sdp)
{
    static const QRegularExpression direction(QStringLiteral("^a=(sendrecv|sendonly|recvonly|inactive)\\r?$"),
                                              QRegularExpression::MultilineOption);
    QStringList out;
    for (auto it = direction.globalMatch(QString::fromStdString(sdp)); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// The SDP bodies of the INVITEs among `messages` (requests), or of the 200s
// answering INVITEs (responses).
QList<std::string> inviteBodies(const std::vector<sip::SipMessage> &messages, bool requests)
{
    QList<std::string> out;
    for (const auto &m : messages) {
        const bool invite = requests ? m.isRequest() && m.method() == "INVITE"
                                     : m.isResponse() && m.statusCode() == 200 && m.cseq() && m.cseq()->method == "INVITE";
        if (invite && !m.body().empty())
            out << m.body();
    }
    return out;
}

// The 100 ms stretches of the classic ring (400 + 450 Hz, each about half
// its energy) in `sound`: the ringtone, and the ringback too.
int ringStretches(const Sound &sound)
{
    return stretchesWithTone(sound, 400, 0.3);
}

// The number of a call event's peer ("sip:1003@domain" → "1003").
QString peerOf(const QJsonObject &event)
{
    return event.value(QStringLiteral("peeruri")).toString().section(u':', 1).section(u'@', 0, 0);
}

} // namespace

class TestInCall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { skipWithoutMediaEngine(); }

    void cleanup() { letGo(m_phone); }

    // Hold sends a re-INVITE with the hold direction, which baresip answers
    // as held, and our sound stops reaching it; resume brings both back.
    // Mute keeps the call as negotiated (no re-INVITE) and baresip hears
    // silence until the microphone is live again.
    void holdAndMute()
    {
        Baresip far;
        START_BARESIP(far, QStringLiteral("1003"));
        callFarEnd(QStringLiteral("1003"));
        CallSession &call = *m_phone->state->call();
        InCallControls &controls = *m_phone->state->controls();
        QTRY_VERIFY2_WITH_TIMEOUT(heardOurTone(far) >= 1.0, qPrintable(story(far)), 10000);

        // Hold.
        controls.toggleHold();
        QVERIFY(m_phone->logged(QStringLiteral("Call on hold")));
        QVERIFY(controls.held());
        QTRY_VERIFY_WITH_TIMEOUT(inviteBodies(m_phone->trace.received, false).size() >= 2, 5000);
        QCOMPARE(directionsOf(inviteBodies(m_phone->trace.sent, true).last()), QStringList{"sendonly"});
        QCOMPARE(directionsOf(inviteBodies(m_phone->trace.received, false).last()), QStringList{"recvonly"});
        QCOMPARE(call.callSubtitle().left(10), QStringLiteral("On hold · "));
        QString heard = silenceAt(far);
        QVERIFY2(heard.isEmpty(), qPrintable(heard + QStringLiteral(" while held")));

        // Resume.
        controls.toggleHold();
        QVERIFY(m_phone->logged(QStringLiteral("Call resumed")));
        const auto exchanged = [&] {
            QStringList out;
            for (const std::string &sdp : inviteBodies(m_phone->trace.sent, true))
                out << QStringLiteral("offer ") + directionsOf(sdp).join(u',');
            for (const std::string &sdp : inviteBodies(m_phone->trace.received, false))
                out << QStringLiteral("answer ") + directionsOf(sdp).join(u',');
            return out.join(u'\n');
        };
        // (baresip 1.0.0 answers the resuming offer recvonly as it comes
        // through rtpengine, yet takes our sound again: the recording says
        // whether the call is back.)
        QTRY_VERIFY2_WITH_TIMEOUT(inviteBodies(m_phone->trace.received, false).size() >= 3, qPrintable(exchanged()), 5000);
        QCOMPARE(directionsOf(inviteBodies(m_phone->trace.sent, true).last()), QStringList{"sendrecv"});
        QVERIFY2(toneComesBackAt(far), "the tone did not come back");

        // Mute: silence at baresip, and nothing renegotiated.
        const std::size_t invites = m_phone->trace.requests("INVITE").size();
        controls.toggleMute();
        QTRY_VERIFY_WITH_TIMEOUT(m_phone->logged(QStringLiteral("Microphone muted")), 3000);
        QVERIFY(!m_phone->logged(QStringLiteral("Silent mute unavailable here")));
        QVERIFY(controls.muted());
        QVERIFY(!controls.micCut());
        heard = silenceAt(far);
        QVERIFY2(heard.isEmpty(), qPrintable(heard + QStringLiteral(" while muted")));
        controls.toggleMute();
        QTRY_VERIFY_WITH_TIMEOUT(m_phone->logged(QStringLiteral("Microphone live")), 3000);
        QVERIFY2(toneComesBackAt(far), "the tone did not come back");
        QCOMPARE(m_phone->trace.requests("INVITE").size(), invites);

        call.hangup();
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
    }

    // The chooser lists the sound server's sinks; choosing the second one
    // moves the running call's sound there.
    void soundOutputMovesTheCall()
    {
        Baresip far;
        START_BARESIP(far, QStringLiteral("1003"));
        SinkRecorder first;
        QString problem = first.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        callFarEnd(QStringLiteral("1003"));
        // Baresip's 1 kHz plays on the default sink.
        QTRY_VERIFY2_WITH_TIMEOUT(stretchesWithTone(first.heard(), 1000) >= 10, qPrintable(story(far)), 15000);

        InCallControls &controls = *m_phone->state->controls();
        controls.toggleSpeaker();
        QTRY_COMPARE_WITH_TIMEOUT(controls.dialog(), QStringLiteral("output"), 5000);
        int row = -1;
        const QVariantList rows = controls.outputRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].toMap().value(QStringLiteral("label")).toString() == QLatin1String("Second_Output"))
                row = i;
        QVERIFY2(row >= 0, qPrintable(QStringLiteral("no second sink among %1 outputs").arg(rows.size())));

        SinkRecorder second;
        problem = second.start(QStringLiteral("tellwick_other.monitor"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        controls.chooseOutput(row);
        QTRY_VERIFY_WITH_TIMEOUT(m_phone->logged(QStringLiteral("Call audio now plays on Second_Output")), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(stretchesWithTone(second.heard(), 1000) >= 10, qPrintable(story(far)), 20000);
        // And no longer on the first.
        first.clear();
        QTest::qWait(1500);
        QVERIFY(stretchesWithTone(first.heard(), 1000) <= 1);
        // The chooser marks where the sound plays now.
        controls.toggleSpeaker();
        QTRY_COMPARE_WITH_TIMEOUT(controls.dialog(), QStringLiteral("output"), 5000);
        QVERIFY(controls.outputRows().value(row).toMap().value(QStringLiteral("selected")).toBool());
        controls.closeDialog();

        m_phone->state->call()->hangup();
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
    }

    // "Transfer" to another line: baresip takes the REFER and calls the
    // target, this call ends as handed over, and the two baresips talk.
    void transferByRefer()
    {
        Baresip far(opusOnly());
        Baresip target(opusOnly());
        START_BARESIP(far, QStringLiteral("1003"));
        START_BARESIP(target, QStringLiteral("1004"));
        callFarEnd(QStringLiteral("1003"));
        CallSession &call = *m_phone->state->call();
        InCallControls &controls = *m_phone->state->controls();

        controls.promptTransfer();
        QCOMPARE(controls.dialog(), QStringLiteral("transfer"));
        controls.acceptTransfer(QStringLiteral(" 1004 "));
        QVERIFY2(m_phone->logged(QStringLiteral("Transferring to 1004…")), qPrintable(story(far)));
        QCOMPARE(m_phone->line().status(), QStringLiteral("Transferring…"));
        const auto refers = m_phone->trace.requests("REFER");
        QCOMPARE(refers.size(), std::size_t(1));
        const std::string referTo(refers.front()->header("Refer-To").value_or(std::string_view()));
        QVERIFY2(QString::fromStdString(referTo).contains(QStringLiteral("sip:1004@") + rig("TELLWICK_RIG_DOMAIN")),
                 referTo.c_str());

        QVERIFY2(target.waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 15000),
                 qPrintable(QStringLiteral("the target: ") + target.eventTypes().join(u' ') + u'\n' + story(far)));
        QTRY_VERIFY2_WITH_TIMEOUT(!call.hasCall(), qPrintable(story(far)), 10000);
        QVERIFY(m_phone->logged(QStringLiteral("Handed to 1004 - the caller is with them now, this phone is free")));
        QCOMPARE(m_phone->line().status(), QStringLiteral("Handed to 1004"));
        // The caller and the target are in a call with each other.
        QStringList targetPeers;
        for (const QJsonObject &e : target.events())
            if (e.value(QStringLiteral("type")).toString() == QLatin1String("CALL_ESTABLISHED"))
                targetPeers << peerOf(e);
        QCOMPARE(targetPeers, QStringList{"1003"});
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
        QTest::qWait(500);
        QVERIFY2(!target.eventTypes().contains(QStringLiteral("CALL_CLOSED")), qPrintable(story(far)));
    }

    // "Conference" to room 8001 (a baresip that answers every call stands
    // in for the room): the room takes the call over, this call ends, and
    // 1.2 s later the softphone joins the room itself.
    void moveToRoomThenJoinIt()
    {
        Baresip far(opusOnly());
        Baresip room(opusOnly());
        START_BARESIP(far, QStringLiteral("1003"));
        START_BARESIP(room, QStringLiteral("8001"));
        callFarEnd(QStringLiteral("1003"));
        CallSession &call = *m_phone->state->call();
        InCallControls &controls = *m_phone->state->controls();

        controls.promptConference();
        QCOMPARE(controls.offeredRoom(), QStringLiteral("8001")); // line 1001's own room
        controls.acceptConference(controls.roomNumber()->text());
        QVERIFY(m_phone->logged(QStringLiteral("Transferring to conference room 8001…")));
        QCOMPARE(controls.pendingRoom(), std::optional<QString>(QStringLiteral("8001")));

        QTRY_VERIFY2_WITH_TIMEOUT(!call.hasCall(), qPrintable(story(far)), 15000);
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        QVERIFY(m_phone->logged(QStringLiteral("Handed to conference room 8001 - the caller is with them now, this phone is free")));
        QTRY_VERIFY_WITH_TIMEOUT(m_phone->logged(QStringLiteral("Joining conference room 8001")), 5000);
        QVERIFY2(sinceEnd.elapsed() >= 1100, qPrintable(QString::number(sinceEnd.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(call.callState(), CallState::Confirmed, 20000);
        QCOMPARE(controls.roomCallNumber(), QStringLiteral("8001"));
        QCOMPARE(call.remoteNumber(), QStringLiteral("8001"));
        // The room has both: the caller moved there, and this phone.
        QTRY_COMPARE_WITH_TIMEOUT(room.eventTypes().count(QStringLiteral("CALL_ESTABLISHED")), 2, 5000);
        QStringList peers;
        for (const QJsonObject &e : room.events())
            if (e.value(QStringLiteral("type")).toString() == QLatin1String("CALL_ESTABLISHED"))
                peers << peerOf(e);
        QCOMPARE(peers, (QStringList{"1003", "1001"}));
        call.hangup();
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 5000);
    }

    // A call that comes in while one is up is turned away busy and kept as
    // missed; the call that was up stays on screen and can be ended, whether
    // the new caller gives up first or the user hangs up first.
    void secondCallNeverOrphansTheFirst_data()
    {
        QTest::addColumn<bool>("userHangsUpFirst");
        QTest::newRow("the new caller gives up while the first call is up") << false;
        QTest::newRow("the user hangs up the first call") << true;
    }
    void secondCallNeverOrphansTheFirst()
    {
        QFETCH(bool, userHangsUpFirst);
        Baresip far;
        Baresip second;
        START_BARESIP(far, QStringLiteral("1003"));
        START_BARESIP(second, QStringLiteral("1004"));
        callFarEnd(QStringLiteral("1003"));
        CallSession &call = *m_phone->state->call();
        QPointer<ActiveCall> first = call.call();
        QStringList shownNumbers;
        connect(&call, &CallSession::changed, this, [&] { shownNumbers << call.remoteNumber(); });

        second.command(QStringLiteral("dial"), aor(QStringLiteral("1001")));
        if (userHangsUpFirst) {
            QTRY_VERIFY_WITH_TIMEOUT(m_phone->logged(QStringLiteral("Busy - turned away a call from 1004")), 10000);
            call.hangup();
            QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
        }
        QVERIFY2(second.waitForEvent(QStringLiteral("CALL_CLOSED")), qPrintable(story(far)));
        const QJsonObject closed = second.events().last();
        QVERIFY2(closed.value(QStringLiteral("param")).toString().contains(QLatin1String("486")),
                 qPrintable(QJsonDocument(closed).toJson()));
        QVERIFY(m_phone->logged(QStringLiteral("Busy - turned away a call from 1004")));
        QVERIFY(!m_phone->logged(QStringLiteral("Incoming voice call from 1004")));
        QVERIFY(!shownNumbers.contains(QStringLiteral("1004")));

        if (!userHangsUpFirst) {
            // The first call is still the one shown, up and carrying sound.
            QTest::qWait(500);
            QCOMPARE(call.call(), first.data());
            QCOMPARE(call.callState(), CallState::Confirmed);
            const double before = heardOurTone(far);
            QTRY_VERIFY_WITH_TIMEOUT(heardOurTone(far) >= before + 0.5, 5000);
            call.hangup();
            QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 5000);
        QCOMPARE(m_phone->state->screen(), DialerPageState::Screen::Shell);

        // Both calls are in the history: the one turned away as missed.
        const QList<CallRecord> history = m_phone->state->history()->history();
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.at(0).number, QStringLiteral("1003"));
        QVERIFY(history.at(0).answered);
        QCOMPARE(history.at(1).number, QStringLiteral("1004"));
        QVERIFY(history.at(1).incoming);
        QVERIFY(!history.at(1).answered);
        QCOMPARE(m_phone->state->history()->missedCount(), 1);
    }

    // An incoming call rings on the sound server, again and again until it
    // is answered, and not after.
    void ringtoneRepeatsUntilAnswered()
    {
        Baresip far;
        START_BARESIP(far, QStringLiteral("1003"));
        m_phone = registeredPhone(QStringLiteral("1001"), std::make_unique<gst::GstMediaBackend>());
        SinkRecorder speaker;
        const QString problem = speaker.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        far.command(QStringLiteral("dial"), aor(QStringLiteral("1001")));
        QTRY_VERIFY_WITH_TIMEOUT(m_phone->state->call()->ringingIn(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(ringStretches(speaker.heard()) >= 3, qPrintable(story(far)), 10000);
        // The ring's file lasts 3 s: a ring heard once more than that has
        // passed since the first is the file played again.
        QTest::qWait(3500);
        speaker.clear();
        QTRY_VERIFY2_WITH_TIMEOUT(ringStretches(speaker.heard()) >= 3, "the ringtone played only once", 5000);

        m_phone->state->call()->answer();
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state->call()->callState(), CallState::Confirmed, 20000);
        QTest::qWait(300);
        speaker.clear();
        // The call's sound (baresip's 1 kHz) plays; the ring no longer does.
        QTRY_VERIFY2_WITH_TIMEOUT(stretchesWithTone(speaker.heard(), 1000) >= 10, qPrintable(story(far)), 10000);
        QTest::qWait(3500);
        QCOMPARE(ringStretches(speaker.heard()), 0);

        m_phone->state->call()->hangup();
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
    }

    // While the far end rings, the ringback plays; a key pressed on the
    // keypad silences it for the rest of the ringing.
    void keyDuringRingbackStopsIt()
    {
        Baresip::Options ringsFirst;
        ringsFirst.answerManually = true;
        Baresip far(ringsFirst);
        START_BARESIP(far, QStringLiteral("1003"));
        m_phone = registeredPhone(QStringLiteral("1001"), std::make_unique<gst::GstMediaBackend>());
        SinkRecorder speaker;
        const QString problem = speaker.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        dial(*m_phone, QStringLiteral("1003"));
        QTRY_VERIFY_WITH_TIMEOUT(m_phone->state->tones()->ringback(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(ringStretches(speaker.heard()) >= 3, qPrintable(story(far)), 10000);

        m_phone->state->dialling()->press(QStringLiteral("5"));
        QTest::qWait(300);
        speaker.clear();
        QTest::qWait(4000); // longer than the ring's file
        QCOMPARE(ringStretches(speaker.heard()), 0);
        QVERIFY(m_phone->state->call()->callState() != CallState::Confirmed); // still ringing

        far.command(QStringLiteral("accept"));
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state->call()->callState(), CallState::Confirmed, 20000);
        m_phone->state->call()->hangup();
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
    }

    // From the answer to the end of a voice call the log has one "AUDIO out"
    // line every 5 s, each 5 s holding about 250 packets each way (one per
    // 20 ms), and none once the call is over.
    void statisticsEveryFiveSeconds()
    {
        Baresip far;
        START_BARESIP(far, QStringLiteral("1003"));
        callFarEnd(QStringLiteral("1003"));
        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        const QLatin1String audio("AUDIO out ");
        QTRY_VERIFY2_WITH_TIMEOUT(loggedLines(*m_phone, audio).size() >= 2, qPrintable(story(far)), 20000);
        QVERIFY2(sinceAnswer.elapsed() >= 9500, qPrintable(QString::number(sinceAnswer.elapsed())));
        const QStringList lines = loggedLines(*m_phone, audio);
        QCOMPARE(lines.size(), 2);

        static const QRegularExpression counts(
            QStringLiteral(R"(^AUDIO out packets=(\d+) bytes=\d+ mic=\d\.\d{4} \| in packets=(\d+) bytes=\d+$)"));
        const QRegularExpressionMatch first = counts.match(lines.at(0));
        const QRegularExpressionMatch second = counts.match(lines.at(1));
        QVERIFY2(first.hasMatch() && second.hasMatch(), qPrintable(lines.join(u'\n')));
        for (int way : {1, 2}) {
            const int packets = second.captured(way).toInt() - first.captured(way).toInt();
            QVERIFY2(packets >= 200 && packets <= 300, qPrintable(lines.join(u'\n')));
        }

        m_phone->state->call()->hangup();
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_phone->state->call()->hasCall(), 5000);
        QTest::qWait(6000);
        QCOMPARE(loggedLines(*m_phone, audio).size(), 2);
    }

private:
    // A registered phone on line 1001 in a confirmed call with baresip on `line`.
    void callFarEnd(const QString &line)
    {
        m_phone = registeredPhone(QStringLiteral("1001"), std::make_unique<gst::GstMediaBackend>());
        dial(*m_phone, line);
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state->call()->callState(), CallState::Confirmed, 20000);
    }

    // What happened, for a failure's message: our log, what we exchanged
    // about the transfer, and baresip's call events.
    QString story(Baresip &far) const
    {
        QStringList sip;
        for (const auto *list : {&m_phone->trace.sent, &m_phone->trace.received})
            for (const auto &m : *list) {
                const std::string method = m.isRequest() ? m.method() : (m.cseq() ? m.cseq()->method : std::string());
                if (method == "REFER" || method == "NOTIFY" || method == "BYE")
                    sip << QStringLiteral("%1 %2 %3").arg(list == &m_phone->trace.sent ? "sent" : "received",
                                                          QString::fromStdString(method))
                               .arg(m.isRequest() ? 0 : m.statusCode());
            }
        return QStringLiteral("%1\n--- SIP ---\n%2\n--- baresip ---\n%3")
            .arg(plainLog(*m_phone).join(u'\n'), sip.join(u'\n'), far.eventTypes().join(u' '));
    }

    std::unique_ptr<Phone> m_phone;
};

QTEST_GUILESS_MAIN(TestInCall)
#include "tst_incall.moc"
