// Sound of calls between the softphone and baresip through the rig's
// Kamailio and rtpengine, with the media engine made as the program makes
// it: ICE gathered by libnice on this machine's own addresses, the
// microphone and the call's sound on PulseAudio (the fixture's server: a
// 440 Hz sine as the default source, a null sink as the default output).
// rtpengine takes the DTLS role the rig tells it to, so both roles of our
// engine are tried on the calls we place. Every call carries
// sound both ways: baresip decodes our 440 Hz (its sndfile dump), and its
// 1 kHz reaches our output (read from the null sink's monitor).

#include "baresip.h"
#include "rigmedia.h"
#include "rigphone.h"
#include "soundcheck.h"

#include "call/callsession.h"
#include "media/gst/gstpeerconnection.h"
#include "sip/sipcall.h"

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// The a=setup value of an SDP ("actpass", "active", "passive"), or empty.
QString setupOf(const std::string &sdp)
{
    static const QRegularExpression setup(QStringLiteral("^a=setup:(\\w+)"), QRegularExpression::MultilineOption);
    return setup.match(QString::fromStdString(sdp)).captured(1);
}

// The body of the last INVITE request among `messages`, or of the last 200
// answering one.
std::string lastInviteBody(const std::vector<sip::SipMessage> &messages, bool request)
{
    std::string body;
    for (const auto &m : messages) {
        const bool invite = request ? m.isRequest() && m.method() == "INVITE"
                                    : m.isResponse() && m.statusCode() == 200 && m.cseq() && m.cseq()->method == "INVITE";
        if (invite && !m.body().empty())
            body = m.body();
    }
    return body;
}

// The connection's ICE state and RTP counts, for the failure messages.
QString mediaState(SipCall *call)
{
    auto *peer = call ? dynamic_cast<gst::GstPeerConnection *>(call->peerConnection()) : nullptr;
    if (!peer)
        return QStringLiteral("no connection");
    QString out = QStringLiteral("ICE ") + peer->iceConnectionState();
    const StatsResult stats = QCoro::waitFor(peer->getStats());
    for (const StatsReport &report : stats.reports) {
        if (report.type == QLatin1String("inbound-rtp"))
            out += QStringLiteral(", %1 packets received").arg(report.values.value(QStringLiteral("packetsReceived")).toLongLong());
        else if (report.type == QLatin1String("outbound-rtp"))
            out += QStringLiteral(", %1 packets sent").arg(report.values.value(QStringLiteral("packetsSent")).toLongLong());
    }
    return out;
}

} // namespace

class TestCallSound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { skipWithoutMediaEngine(); }

    void cleanup()
    {
        rigCtl(QStringLiteral("dtls"), QStringLiteral("default"));
        letGo();
    }

    void callToBaresipCarriesSoundBothWays_data()
    {
        QTest::addColumn<QString>("rtpengineRole"); // the rig's DTLS setting for rtpengine
        QTest::addColumn<bool>("weAreDtlsClient");
        QTest::newRow("rtpengine is the DTLS server") << QStringLiteral("passive") << true;
        QTest::newRow("rtpengine is the DTLS client") << QStringLiteral("active") << false;
    }

    void callToBaresipCarriesSoundBothWays()
    {
        QFETCH(QString, rtpengineRole);
        QFETCH(bool, weAreDtlsClient);
        rigCtl(QStringLiteral("dtls"), rtpengineRole);

        // The engine as the program makes it (app/shell/appruntime.cpp).
        auto phone = registeredPhone(QStringLiteral("1001"), std::make_unique<gst::GstMediaBackend>());
        Baresip far;
        const QString error = far.start(QStringLiteral("1003"), passwordOf(QStringLiteral("1003")), rig("TELLWICK_RIG_UDP"),
                                        rig("TELLWICK_RIG_DOMAIN"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        SinkRecorder output;
        const QString recording = output.start();
        QVERIFY2(recording.isEmpty(), qPrintable(recording));
        CallSession &call = *phone->state->call();

        dial(*phone, QStringLiteral("1003"));
        const auto story = [&] {
            return QStringLiteral("%1\n%2\n--- baresip ---\n%3")
                .arg(mediaState(qobject_cast<SipCall *>(call.call())), plainLog(*phone).join(u'\n'),
                     QString::fromUtf8(far.output().right(3000)));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(call.callState() == CallState::Confirmed, qPrintable(story()), 20000);
        QVERIFY2(far.waitForEvent(QStringLiteral("CALL_ESTABLISHED")), qPrintable(story()));

        // The roles are the ones the row asks for: the answer says who
        // connects, unless the offer already did.
        const std::string offer = lastInviteBody(phone->trace.sent, true);
        const std::string answer = lastInviteBody(phone->trace.received, false);
        const QString ours = setupOf(offer);
        const QString theirs = setupOf(answer);
        QVERIFY2(!ours.isEmpty() && !theirs.isEmpty(), (offer + "\n" + answer).c_str());
        QVERIFY2((ours == QLatin1String("active") || theirs == QLatin1String("passive")) == weAreDtlsClient,
                 qPrintable(QStringLiteral("our a=setup:%1, theirs a=setup:%2").arg(ours, theirs)));

        // Baresip's 1 kHz plays on our output: a second of it.
        QTRY_VERIFY2_WITH_TIMEOUT(stretchesWithTone(output.heard(), 1000) >= 10, qPrintable(story()), 15000);
        // The call's statistics from the engine's own reports: the first
        // sample, 5 s after the answer, counts packets both ways.
        static const QRegularExpression audioLine(QStringLiteral(
            R"(AUDIO out packets=[1-9]\d* bytes=[1-9]\d* mic=\d\.\d{4} \| in packets=[1-9]\d* bytes=[1-9]\d*)"));
        QTRY_VERIFY2_WITH_TIMEOUT(plainLog(*phone).join(u'\n').contains(audioLine), qPrintable(story()), 10000);
        // And ours reaches baresip: let it hear a second more, then hang up
        // so that its dump is complete.
        QTest::qWait(1000);
        call.hangup();
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 5000);
        // (Its dump is complete once it has closed the file.)
        const auto heard = [&] { return stretchesWithTone(readWav(far.heardFile()), 440); };
        QTRY_VERIFY2_WITH_TIMEOUT(heard() >= 10, qPrintable(QStringLiteral("baresip heard %1 s of 440 Hz in %2 s (%3)")
                                                                .arg(heard() / 10.0)
                                                                .arg(double(readWav(far.heardFile()).samples.size()) / 48000)
                                                                .arg(far.heardFile())),
                                  5000);
    }
};

QTEST_GUILESS_MAIN(TestCallSound)
#include "tst_calls_sound.moc"
