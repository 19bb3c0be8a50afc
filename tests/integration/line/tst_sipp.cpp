// Calls from a far end nobody here wrote: SIPp on the rig's UDP side, as a
// PBX or trunk would call, through Kamailio and rtpengine into the
// softphone (the media engine as the program makes it, on the fixture's
// PulseAudio). Each scenario file says what SIPp sends and expects; the
// test plays the softphone user's part and checks what the program shows.

#include "rigmedia.h"
#include "sipp.h"
#include "soundcheck.h"

#include "call/callsession.h"
#include "call/incallcontrols.h"
#include "recents/callhistory.h"

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// The 100 ms stretches of `sound` louder than -40 dBFS.
int loudStretches(const Sound &sound)
{
    const int n = sound.rate / 10;
    int found = 0;
    for (size_t at = 0; n > 0 && at + size_t(n) <= sound.samples.size(); at += size_t(n))
        if (measure(sound.samples.data() + at, n, sound.rate, 1000).rms >= 0.01)
            ++found;
    return found;
}

// The media direction of each SDP `phone` sent, in order.
QStringList sentDirections(const Phone &phone)
{
    static const QRegularExpression direction(QStringLiteral("^a=(sendrecv|sendonly|recvonly|inactive)\\r?$"),
                                              QRegularExpression::MultilineOption);
    QStringList out;
    for (const sip::SipMessage &m : phone.trace.sent)
        if (const QRegularExpressionMatch d = direction.match(QString::fromStdString(m.body())); d.hasMatch())
            out << d.captured(1);
    return out;
}

} // namespace

class TestSipp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { skipWithoutMediaEngine(); }

    void init() { m_phone = registeredPhone(QStringLiteral("1001"), std::make_unique<gst::GstMediaBackend>()); }

    void cleanup() { letGo(m_phone); }

    // Each scenario with the user's part in it: answer when it rings or
    // not, then hang up or hold once the call is up, or nothing. The call
    // always ends, the screen goes back to the tabs and the history has it.
    void scenarios_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("thenUser");
        QTest::addColumn<QString>("logged");
        // The media directions of the SDPs we sent, in order (none: not checked).
        QTest::addColumn<QStringList>("ourDirections");

        QTest::newRow("the far end holds, resumes and updates")
            << "far_end_holds.xml" << true << "" << "Call ended"
            << QStringList{"sendrecv", "recvonly", "sendrecv", "sendrecv", "sendrecv"};
        QTest::newRow("unknown methods, headers and extensions")
            << "strange_requests.xml" << true << "" << "Call ended" << QStringList{};
        QTest::newRow("cancelled while ringing") << "cancel_ringing.xml" << false << "" << "Call failed: Canceled" << QStringList{};
        QTest::newRow("a BYE crossing ours") << "bye_crossing.xml" << true << "hang up" << "Call ended" << QStringList{};
        QTest::newRow("491 to our hold, sent again and taken") << "glare.xml" << true << "hold" << "Call on hold"
                                                           << QStringList{"sendrecv", "sendonly", "sendonly"};
    }
    void scenarios()
    {
        QFETCH(QString, file);
        QFETCH(bool, answer);
        QFETCH(QString, thenUser);
        QFETCH(QString, logged);
        QFETCH(QStringList, ourDirections);

        Sipp far;
        const QString problem = far.start(file);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        CallSession &call = *m_phone->state->call();
        QTRY_VERIFY2_WITH_TIMEOUT(call.ringingIn(), qPrintable(far.story()), 15000);
        if (answer) {
            call.answer();
            QTRY_COMPARE_WITH_TIMEOUT(call.callState(), CallState::Confirmed, 15000);
            if (thenUser == u"hang up") {
                QTest::qWait(300); // SIPp's ACK first
                call.hangup();
            } else if (thenUser == u"hold") {
                QTest::qWait(300);
                m_phone->state->controls()->toggleHold();
            }
        }
        QVERIFY2(far.passed(), qPrintable(far.story() + u'\n' + plainLog(*m_phone).join(u'\n')));
        if (!ourDirections.isEmpty())
            QCOMPARE(sentDirections(*m_phone), ourDirections);
        QTRY_VERIFY2_WITH_TIMEOUT(!call.hasCall(), qPrintable(plainLog(*m_phone).join(u'\n')), 10000);
        QVERIFY2(m_phone->logged(logged), qPrintable(plainLog(*m_phone).join(u'\n')));
        QCOMPARE(m_phone->state->screen(), DialerPageState::Screen::Shell);

        const QList<CallRecord> history = m_phone->state->history()->history();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.at(0).number, QStringLiteral("1004"));
        QVERIFY(history.at(0).incoming);
        QCOMPARE(history.at(0).answered, answer);
    }

    // An INVITE without an offer: the softphone offers in its 200, takes
    // the answer from the ACK, and plays what the far end sends.
    void delayedOfferCarriesSound()
    {
        SinkRecorder speaker;
        QString problem = speaker.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        Sipp far;
        problem = far.start(QStringLiteral("delayed_offer.xml"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        CallSession &call = *m_phone->state->call();
        QTRY_VERIFY2_WITH_TIMEOUT(call.ringingIn(), qPrintable(far.story()), 15000);
        call.answer();
        QTRY_COMPARE_WITH_TIMEOUT(call.callState(), CallState::Confirmed, 15000);
        speaker.clear();
        QTRY_VERIFY2_WITH_TIMEOUT(loudStretches(speaker.heard()) >= 10, qPrintable(plainLog(*m_phone).join(u'\n')), 10000);
        QVERIFY2(far.passed(), qPrintable(far.story() + u'\n' + plainLog(*m_phone).join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 10000);
    }

    // 100 calls at 20 a second, each cancelled after 1.5 s of ringing or
    // turned away busy while another rings: the program stays up, every
    // call is a missed call in the history, and the line still works.
    void burstOfCancelledCalls()
    {
        Sipp far;
        const QString problem = far.start(QStringLiteral("burst.xml"),
                                          {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-m"),
                                           QStringLiteral("100"), QStringLiteral("-l"), QStringLiteral("100")});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(far.passed(90000), qPrintable(far.story()));
        CallSession &call = *m_phone->state->call();
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_phone->state->history()->history().size(), 100, 10000);
        for (const CallRecord &record : m_phone->state->history()->history()) {
            QVERIFY(record.incoming);
            QVERIFY(!record.answered);
        }
        QCOMPARE(m_phone->state->history()->missedCount(), 100);

        // Still registered and taking calls.
        Sipp next;
        QVERIFY(next.start(QStringLiteral("cancel_ringing.xml")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(call.ringingIn(), 15000);
        QVERIFY2(next.passed(), qPrintable(next.story()));
    }

private:
    std::unique_ptr<Phone> m_phone;
};

QTEST_GUILESS_MAIN(TestSipp)
#include "tst_sipp.moc"
