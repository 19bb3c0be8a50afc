// The softphone with phones that speak other codecs: baresip far ends with
// Opus only, G.722 only, PCMU only, PCMA only, or all four, each called by us
// and calling us through the rig's Kamailio and rtpengine, with the engine as
// the program makes it. Every call connects in the codec both sides share,
// carries sound both ways (baresip's dump holds our 440 Hz, our output
// baresip's 1 kHz) and level meters, takes keypad digits as telephone
// events, and holds and resumes in its codec. A phone that speaks none of
// our codecs gets 488, and refuses our call with 488.

#include "farsound.h"
#include "rigmedia.h"
#include "rigphone.h"
#include "soundcheck.h"

#include "call/callsession.h"
#include "call/incallcontrols.h"
#include "recents/callhistory.h"
#include "media/gst/gstpeerconnection.h"
#include "sip/sipcall.h"

using namespace tellwick;
using namespace tellwick::testing;

namespace {

gst::GstPeerConnection *engineOf(SipCall *call)
{
    return call ? dynamic_cast<gst::GstPeerConnection *>(call->peerConnection()) : nullptr;
}

QVariant audioFigure(SipCall *call, const QString &type, const QString &key)
{
    auto *peer = engineOf(call);
    if (!peer)
        return {};
    const StatsResult stats = QCoro::waitFor(peer->getStats());
    for (const StatsReport &report : stats.reports)
        if (report.type == type && report.values.value(QStringLiteral("kind")).toString() == QLatin1String("audio"))
            return report.values.value(key);
    return {};
}

} // namespace

class TestCodecs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { skipWithoutMediaEngine(); }

    void cleanup() { letGo(); }

    void callsInEveryCodec_data()
    {
        QTest::addColumn<QStringList>("modules"); // baresip's codec modules
        QTest::addColumn<QString>("codecs");      // its account's codec list
        QTest::addColumn<bool>("weCall");
        QTest::addColumn<QString>("codec"); // what we send
        const struct
        {
            const char *name;
            QStringList modules;
            QString codecs;
            QString ours;
        } phones[] = {
            {"Opus only", {"opus"}, "opus/48000/2", "OPUS"},
            {"G.722 only", {"g722"}, "", "G722"},
            {"G.711, PCMU first", {"g711"}, "", "PCMU"},
            {"PCMU only", {"g711"}, "PCMU", "PCMU"},
            {"PCMA only", {"g711"}, "PCMA", "PCMA"},
            {"all four", {"opus", "g722", "g711"}, "opus/48000/2,G722,PCMU,PCMA", "OPUS"},
        };
        for (const auto &p : phones) {
            QTest::addRow("%s, called by us", p.name) << p.modules << p.codecs << true << p.ours;
            QTest::addRow("%s, calling us", p.name) << p.modules << p.codecs << false << p.ours;
        }
    }
    void callsInEveryCodec()
    {
        QFETCH(QStringList, modules);
        QFETCH(QString, codecs);
        QFETCH(bool, weCall);
        QFETCH(QString, codec);

        auto phone = registeredPhone(QStringLiteral("1001"), std::make_unique<gst::GstMediaBackend>());
        Baresip::Options options;
        options.codecModules = modules;
        options.accountCodecs = codecs;
        Baresip far(options);
        const QString error = far.start(QStringLiteral("1003"), passwordOf(QStringLiteral("1003")), rig("TELLWICK_RIG_UDP"),
                                        rig("TELLWICK_RIG_DOMAIN"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        SinkRecorder output;
        const QString recording = output.start();
        QVERIFY2(recording.isEmpty(), qPrintable(recording));
        CallSession &call = *phone->state->call();
        const auto story = [&] {
            QString bodies;
            for (const auto *list : {&phone->trace.sent, &phone->trace.received})
                for (const auto &m : *list)
                    if (!m.body().empty() && m.cseq() && m.cseq()->method == "INVITE")
                        bodies += QStringLiteral("--- %1 %2 ---\n%3")
                                      .arg(list == &phone->trace.sent ? QStringLiteral("sent") : QStringLiteral("received"),
                                           m.isRequest() ? QStringLiteral("INVITE") : QString::number(m.statusCode()),
                                           QString::fromStdString(m.body()));
            return QStringLiteral("%1\n%2--- baresip ---\n%3")
                .arg(plainLog(*phone).join(u'\n'), bodies, QString::fromUtf8(far.output().right(3000)));
        };

        if (weCall) {
            dial(*phone, QStringLiteral("1003"));
        } else {
            far.command(QStringLiteral("dial"), aor(QStringLiteral("1001")));
            QTRY_VERIFY2_WITH_TIMEOUT(call.ringingIn(), qPrintable(story()), 10000);
            call.answer();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(call.callState() == CallState::Confirmed, qPrintable(story()), 20000);
        QVERIFY2(far.waitForEvent(QStringLiteral("CALL_ESTABLISHED")), qPrintable(story()));
        QPointer<SipCall> sip = qobject_cast<SipCall *>(call.call());
        QTRY_COMPARE_WITH_TIMEOUT(engineOf(sip) ? engineOf(sip)->audioCodec() : QString(), codec, 5000);

        // Baresip's 1 kHz plays on our output, and our meter shows it.
        QTRY_VERIFY2_WITH_TIMEOUT(stretchesWithTone(output.heard(), 1000) >= 10, qPrintable(story()), 15000);
        QTRY_VERIFY(audioFigure(sip, QStringLiteral("inbound-rtp"), QStringLiteral("audioLevel")).toDouble() > 0.05);
        QTRY_VERIFY(audioFigure(sip, QStringLiteral("media-source"), QStringLiteral("audioLevel")).toDouble() > 0.05);

        // A keypad digit reaches baresip as a telephone event.
        QCOMPARE(sip->sendDtmf(QLatin1Char('7')), QString());
        QTRY_VERIFY2_WITH_TIMEOUT(far.eventTypes().contains(QStringLiteral("CALL_DTMF_START")), qPrintable(story()), 5000);
        for (const QJsonObject &e : far.events())
            if (e.value(QStringLiteral("type")).toString() == QLatin1String("CALL_DTMF_START"))
                QCOMPARE(e.value(QStringLiteral("param")).toString(), QStringLiteral("7"));

        // Hold stops our sound at baresip, resume brings it back.
        QTRY_VERIFY2_WITH_TIMEOUT(heardOurTone(far) >= 1.0, qPrintable(story()), 10000);
        InCallControls &controls = *phone->state->controls();
        controls.toggleHold();
        const QString heldHeard = silenceAt(far);
        QVERIFY2(heldHeard.isEmpty(), qPrintable(heldHeard + QStringLiteral(" while held\n") + story()));
        controls.toggleHold();
        QVERIFY2(toneComesBackAt(far), qPrintable(QStringLiteral("the tone did not come back after resuming\n") + story()));
        QCOMPARE(engineOf(sip)->audioCodec(), codec); // the re-offers kept the codec

        // Ours reaches baresip: hang up so that its dump is complete.
        QTest::qWait(500);
        call.hangup();
        QVERIFY(far.waitForEvent(QStringLiteral("CALL_CLOSED")));
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 5000);
        const auto heard = [&] { return stretchesWithTone(readWav(far.heardFile()), 440); };
        QTRY_VERIFY2_WITH_TIMEOUT(heard() >= 10, qPrintable(QStringLiteral("baresip heard %1 s of 440 Hz (%2)")
                                                                .arg(heard() / 10.0)
                                                                .arg(far.heardFile())),
                                  5000);
    }

    // G.726 is a codec of real phones that we do not speak.
    void noCommonCodecIs488BothWays()
    {
        auto phone = registeredPhone(QStringLiteral("1001"), std::make_unique<gst::GstMediaBackend>());
        Baresip::Options options;
        options.codecModules = {QStringLiteral("g726")};
        Baresip far(options);
        const QString error = far.start(QStringLiteral("1003"), passwordOf(QStringLiteral("1003")), rig("TELLWICK_RIG_UDP"),
                                        rig("TELLWICK_RIG_DOMAIN"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        CallSession &call = *phone->state->call();

        // Its call to us is refused before it rings.
        far.command(QStringLiteral("dial"), aor(QStringLiteral("1001")));
        QVERIFY2(far.waitForEvent(QStringLiteral("CALL_CLOSED")), far.output().right(2000).constData());
        QCOMPARE(phone->trace.responses(phone->trace.sent, 488, "INVITE"), 1);
        QVERIFY(!call.hasCall());
        QCOMPARE(phone->state->history()->count(), 0);

        // Ours ends with its 488, said in the log.
        dial(*phone, QStringLiteral("1003"));
        QTRY_VERIFY2_WITH_TIMEOUT(phone->logged(QStringLiteral("Call failed: 488 Not Acceptable Here")),
                                  qPrintable(plainLog(*phone).join(u'\n')), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestCodecs)
#include "tst_codecs.moc"
