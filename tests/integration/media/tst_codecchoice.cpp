// Which audio codec an answer takes from a peer's description: the first of
// the offer's formats that we speak, with the offer's own payload numbers
// and the telephone events at that codec's clock.

#include "media/gst/gstcodecs.h"

#include <QtTest>

using namespace tellwick::gst;

namespace {

QString offer(const QString &audioLines, const QString &before = {})
{
    return QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n") + before + audioLines;
}

// PCMA comes before PCMU here, so picking PCMA shows the offer's order decides; its events are 101
// at 8 kHz.
const QString desk = QStringLiteral("m=audio 4000 RTP/AVP 8 0 101\r\n"
                                    "a=rtpmap:8 PCMA/8000\r\na=rtpmap:0 PCMU/8000\r\n"
                                    "a=rtpmap:101 telephone-event/8000\r\n");
// Opus sits under 96 with two event types: 97 at 48 kHz and 98 at 8 kHz, so the chosen codec's
// clock picks the events: Opus gives 97, a kept PCMU gives 98.
const QString bridge = QStringLiteral("m=audio 4000 RTP/AVP 96 9 0 8 97 98\r\n"
                                      "a=rtpmap:96 opus/48000/2\r\na=rtpmap:9 G722/8000\r\n"
                                      "a=rtpmap:97 telephone-event/48000\r\na=rtpmap:98 telephone-event/8000\r\n");

} // namespace

class TestCodecChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In these rows a payload or events value of -1 means none was chosen.
    void firstCodecWeSpeakInTheOffersOrder_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<QString>("keep");     // the codec the call already sends
        QTest::addColumn<QString>("encoding"); // empty: no choice
        QTest::addColumn<int>("payload");
        QTest::addColumn<int>("events");

        QTest::newRow("desk phone: its order, not ours") << offer(desk) << QString() << "PCMA" << 8 << 101;
        QTest::newRow("media bridge: Opus renumbered to 96, events at 48 kHz")
            << offer(bridge) << QString() << "OPUS" << 96 << 97;
        // Format 0 has no rtpmap, so its static meaning (PCMU) is used, while 18 is passed over.
        QTest::newRow("static types without rtpmap")
            << offer(QStringLiteral("m=audio 4000 RTP/AVP 18 0\r\n")) << QString() << "PCMU" << 0 << -1;
        QTest::newRow("G.722 with narrowband events only")
            << offer(QStringLiteral("m=audio 4000 RTP/AVP 9 101\r\na=rtpmap:101 telephone-event/8000\r\n")) << QString()
            << "G722" << 9 << 101;
        // The events only run at 8 kHz, so Opus takes them anyway: 101, with eventsRate 8000
        // checked below.
        QTest::newRow("Opus whose events run at 8 kHz only takes those")
            << offer(QStringLiteral("m=audio 4000 RTP/AVP 111 101\r\na=rtpmap:111 opus/48000/2\r\n"
                                    "a=rtpmap:101 telephone-event/8000\r\n"))
            << QString() << "OPUS" << 111 << 101;
        // The rtpmap turns 0 into G.729, which is not spoken, so the next format, 8 (PCMA), wins.
        QTest::newRow("an rtpmap beats the static meaning of a number")
            << offer(QStringLiteral("m=audio 4000 RTP/AVP 0 8\r\na=rtpmap:0 G729/8000\r\n")) << QString() << "PCMA" << 8 << -1;
        // PCMU is kept although Opus comes first, and its events come from 98, the 8 kHz type.
        QTest::newRow("a re-offer keeps the codec in use")
            << offer(bridge) << QStringLiteral("PCMU") << "PCMU" << 0 << 98;
        // OPUS is not in the desk offer, so the choice falls back to the offer's first codec,
        // PCMA.
        QTest::newRow("a re-offer without the codec in use takes its first")
            << offer(desk) << QStringLiteral("OPUS") << "PCMA" << 8 << 101;
        QTest::newRow("only codecs we do not speak")
            << offer(QStringLiteral("m=audio 4000 RTP/AVP 18 3 101\r\na=rtpmap:18 G729/8000\r\n"
                                    "a=rtpmap:101 telephone-event/8000\r\n"))
            << QString() << QString() << -1 << -1;
        // Opus counts only at a 48000 clock, so this line leaves nothing to pick.
        QTest::newRow("Opus at the wrong clock is not Opus")
            << offer(QStringLiteral("m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 opus/8000\r\n")) << QString() << QString() << -1 << -1;
        // A port of 0 marks the line as refused, so the second audio line, with PCMA, is used.
        QTest::newRow("a refused audio line is passed over")
            << offer(QStringLiteral("m=audio 0 RTP/AVP 0\r\nm=audio 4002 RTP/AVP 8\r\n")) << QString() << "PCMA" << 8 << -1;
        // The first audio line offers only 18, so there is no choice, even though the second line
        // offers 0.
        QTest::newRow("only the first audio line counts")
            << offer(QStringLiteral("m=audio 4000 RTP/AVP 18\r\nm=audio 4002 RTP/AVP 0\r\n")) << QString() << QString() << -1 << -1;
        QTest::newRow("no audio") << offer(QStringLiteral("m=video 4000 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n")) << QString()
                                  << QString() << -1 << -1;
        // The tokens x, 999 and -1 are skipped and 0 is read as PCMU.
        QTest::newRow("garbage formats") << offer(QStringLiteral("m=audio 4000 RTP/AVP x 999 -1 0\r\n")) << QString() << "PCMU"
                                         << 0 << -1;
        QTest::newRow("empty") << QString() << QString() << QString() << -1 << -1;
    }
    void firstCodecWeSpeakInTheOffersOrder()
    {
        QFETCH(QString, sdp);
        QFETCH(QString, keep);
        QFETCH(QString, encoding);
        QFETCH(int, payload);
        QFETCH(int, events);
        // An empty `keep` means no codec is in use yet; otherwise `keep` is looked up by its
        // encoding name.
        const auto choice = chooseAudio(sdp, keep.isEmpty() ? nullptr : audioCodec(keep));
        if (encoding.isEmpty()) {
            // On failure the message names the encoding that was wrongly chosen.
            QVERIFY2(!choice, choice ? qPrintable(choice->codec->encoding) : "");
            return;
        }
        QVERIFY(choice);
        QCOMPARE(choice->codec->encoding, encoding);
        QCOMPARE(choice->payload, payload);
        QCOMPARE(choice->eventsPayload, events);
        // The events' clock: the codec's own where offered, else the other.
        if (QByteArray(QTest::currentDataTag()).contains("media bridge"))
            QCOMPARE(choice->eventsRate, 48000);
        if (QByteArray(QTest::currentDataTag()).contains("at 8 kHz only"))
            QCOMPARE(choice->eventsRate, 8000);
    }
};

QTEST_GUILESS_MAIN(TestCodecChoice)
#include "tst_codecchoice.moc"
