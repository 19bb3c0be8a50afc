// The SDP rewrites between webrtcbin and SIP: default candidate, directions,
// telephone events and the checks on what a peer sends.

#include "media/gst/sdptext.h"

#include <QtTest>

using namespace tellwick;

namespace {

// webrtcbin's shape after gathering: port 9, c=0.0.0.0, candidates, no end.
QString gathered(const QString &candidates, const QString &extraMedia = {})
{
    return QStringLiteral("v=0\r\n"
                          "o=- 1 0 IN IP4 0.0.0.0\r\n"
                          "s=-\r\n"
                          "t=0 0\r\n"
                          "a=group:BUNDLE audio0 video1\r\n"
                          "m=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\n"
                          "c=IN IP4 0.0.0.0\r\n"
                          "a=mid:audio0\r\n"
                          "a=rtpmap:111 OPUS/48000/2\r\n"
                          "a=rtpmap:101 telephone-event/48000\r\n"
                          "a=sendrecv\r\n")
        + candidates + extraMedia;
}

// Its mid video1 puts it in the BUNDLE group with audio0. It carries no candidates of its own, so
// any port or address it ends up with must come from the audio section.
const QString videoBundled = QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                            "c=IN IP4 0.0.0.0\r\n"
                                            "a=mid:video1\r\n"
                                            "a=rtpmap:96 VP8/90000\r\n"
                                            "a=sendrecv\r\n");

// Each section is the list of its lines without line ends, and its first entry is the m= line.
// Index 0 is the audio section and index 1 the optional video one.
QStringList section(const QString &sdpText, int index)
{
    return sdp::Parts::split(sdpText).media.at(size_t(index));
}

} // namespace

// Every case works on SDP text alone: the helpers are called on strings, and their output is split
// back into sections to check.
class TestSdpText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the candidate lines gathered for audio and the m= and c= lines expected once
    // the default candidate is applied. Only UDP candidates for component 1 compete, and the
    // highest priority among them wins.
    void defaultCandidate_data()
    {
        QTest::addColumn<QString>("candidates");
        QTest::addColumn<QString>("mLine");
        QTest::addColumn<QString>("cLine");

        QTest::newRow("one host candidate")
            << QStringLiteral("a=candidate:1 1 UDP 2015363327 127.0.0.1 51234 typ host\r\n")
            << "m=audio 51234 UDP/TLS/RTP/SAVPF 111 101" << "c=IN IP4 127.0.0.1";
        // Priority 2015363327 beats 1000, so the later host candidate's port 4002 wins over the
        // srflx one listed first.
        QTest::newRow("highest priority wins, not the first")
            << QStringLiteral("a=candidate:1 1 UDP 1000 10.0.0.2 4000 typ srflx raddr 0.0.0.0 rport 0\r\n"
                              "a=candidate:2 1 UDP 2015363327 192.168.1.5 4002 typ host\r\n")
            << "m=audio 4002 UDP/TLS/RTP/SAVPF 111 101" << "c=IN IP4 192.168.1.5";
        // Candidate 1 has the highest priority but is TCP, and candidate 2 is component 2. Only
        // candidate 3 qualifies, so port 4004 is chosen despite its lower priority 2015363000.
        QTest::newRow("TCP and RTCP candidates are not defaults")
            << QStringLiteral("a=candidate:1 1 TCP 2105458943 192.168.1.5 9 typ host tcptype active\r\n"
                              "a=candidate:2 2 UDP 2015363326 192.168.1.5 4003 typ host\r\n"
                              "a=candidate:3 1 UDP 2015363000 192.168.1.5 4004 typ host\r\n")
            << "m=audio 4004 UDP/TLS/RTP/SAVPF 111 101" << "c=IN IP4 192.168.1.5";
        // An address containing colons yields an IP6 c= line instead of IP4.
        QTest::newRow("IPv6") << QStringLiteral("a=candidate:1 1 UDP 2015363327 ::1 6000 typ host\r\n")
                              << "m=audio 6000 UDP/TLS/RTP/SAVPF 111 101" << "c=IN IP6 ::1";
        // A priority that is not a number makes the rewrite skip that line rather than fail. The
        // remaining candidate, with priority 5, still wins.
        QTest::newRow("malformed candidate ignored")
            << QStringLiteral("a=candidate:1 1 UDP notanumber 1.2.3.4 5 typ host\r\n"
                              "a=candidate:2 1 UDP 5 127.0.0.1 7000 typ host\r\n")
            << "m=audio 7000 UDP/TLS/RTP/SAVPF 111 101" << "c=IN IP4 127.0.0.1";
        QTest::newRow("no candidates: left as it is") << QString() << "m=audio 9 UDP/TLS/RTP/SAVPF 111 101"
                                                      << "c=IN IP4 0.0.0.0";
    }
    void defaultCandidate()
    {
        QFETCH(QString, candidates);
        QFETCH(QString, mLine);
        QFETCH(QString, cLine);
        const QString out = sdp::withDefaultCandidates(gathered(candidates));
        const QStringList audio = section(out, 0);
        QCOMPARE(audio.first(), mLine);
        QVERIFY2(audio.contains(cLine), qPrintable(out));
        // Exactly one marker is expected when candidates exist and none otherwise, so a repeat
        // pass must not append a second one.
        QCOMPARE(audio.count(QStringLiteral("a=end-of-candidates")), candidates.isEmpty() ? 0 : 1);
        // The anchored pattern finds the last a=candidate line, and the marker's index must lie
        // after it.
        if (!candidates.isEmpty()) // the end marker follows the last candidate
            QVERIFY(audio.indexOf(QStringLiteral("a=end-of-candidates")) > audio.lastIndexOf(QRegularExpression("^a=candidate:.*")));
        // Applying it twice changes nothing.
        QCOMPARE(sdp::withDefaultCandidates(out), out);
    }

    // The video section has no candidates but is bundled with audio0. It still gets the audio's
    // port 51234, its address and an end marker.
    void bundledLineBorrowsTheGroupsCandidate()
    {
        const QString out = sdp::withDefaultCandidates(
            gathered(QStringLiteral("a=candidate:1 1 UDP 2015363327 127.0.0.1 51234 typ host\r\n"), videoBundled));
        const QStringList video = section(out, 1);
        QCOMPARE(video.first(), QStringLiteral("m=video 51234 UDP/TLS/RTP/SAVPF 96"));
        QVERIFY(video.contains(QStringLiteral("c=IN IP4 127.0.0.1")));
        QVERIFY(video.contains(QStringLiteral("a=end-of-candidates")));
    }

    // Port 0 marks a declined section. Even though it is bundled, it keeps port 0 and gets no end
    // marker.
    void declinedLineStaysDeclined()
    {
        QString declined = videoBundled;
        // The trailing space in the pattern keeps the match to the port field only.
        declined.replace(QStringLiteral("m=video 9 "), QStringLiteral("m=video 0 "));
        const QString out = sdp::withDefaultCandidates(
            gathered(QStringLiteral("a=candidate:1 1 UDP 2015363327 127.0.0.1 51234 typ host\r\n"), declined));
        QCOMPARE(section(out, 1).first(), QStringLiteral("m=video 0 UDP/TLS/RTP/SAVPF 96"));
        QVERIFY(!section(out, 1).contains(QStringLiteral("a=end-of-candidates")));
    }

    // Each row gives a text and whether check() should find nothing wrong with it. good is
    // webrtcbin's offer without candidates.
    void check_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        const QString good = gathered({});
        QTest::newRow("webrtcbin's offer") << good << true;
        // The copy is needed because replace() works in place and good is reused by later rows.
        QTest::newRow("LF line ends") << QString(good).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << true;
        QTest::newRow("trailing spaces") << QString(good).replace(QStringLiteral("\r\n"), QStringLiteral(" \r\n")) << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("whitespace") << QStringLiteral(" \r\n\r\n") << false;
        QTest::newRow("prose") << QStringLiteral("hello there") << false;
        // Without its v=0 line the text starts with o=, which check() refuses.
        QTest::newRow("no v=0 first") << QString(good).remove(QStringLiteral("v=0\r\n")) << false;
        QTest::newRow("no origin") << QString(good).remove(QStringLiteral("o=- 1 0 IN IP4 0.0.0.0\r\n")) << false;
        QTest::newRow("no media") << QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n") << false;
        // The m= line keeps a protocol but lists no formats.
        QTest::newRow("media line without formats")
            << QString(good).replace(QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111 101"), QStringLiteral("m=audio 9 RTP/AVP")) << false;
        // 70000 lies above the 16-bit port range of 0 to 65535.
        QTest::newRow("port out of range")
            << QString(good).replace(QStringLiteral("m=audio 9 "), QStringLiteral("m=audio 70000 ")) << false;
        // garbage has no letter-equals prefix, so it is not an SDP field.
        QTest::newRow("a line that is no field") << QString(good).append(QStringLiteral("garbage\r\n")) << false;
        // The explicit size 9 takes every byte of the literal, so non-text bytes follow a valid
        // first line.
        QTest::newRow("binary") << QString::fromLatin1(QByteArray("v=0\r\n\x01\x02\xff\xfe", 9)) << false;
    }
    void check()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        // An empty string means usable; otherwise the string is the reason.
        const QString problem = sdp::check(text);
        QCOMPARE(problem.isEmpty(), usable);
        // The 200-character bound shows the reason is a short message and does not echo the peer's
        // text.
        QVERIFY(problem.size() < 200); // the reason, never the whole text
    }

    // Each row gives an optional session-level line, an optional line in the first media section,
    // the direction that applies there, and the direction to answer with.
    void directions_data()
    {
        QTest::addColumn<QString>("sessionLine");
        QTest::addColumn<QString>("mediaLine");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("answer");
        // With no direction attribute anywhere, sendrecv applies.
        QTest::newRow("none") << QString() << QString() << "sendrecv" << "sendrecv";
        // A media sendonly is answered with recvonly: sending and receiving swap.
        QTest::newRow("media sendonly") << QString() << "a=sendonly" << "sendonly" << "recvonly";
        // inactive has no side to swap, so the answer stays inactive.
        QTest::newRow("session inactive") << "a=inactive" << QString() << "inactive" << "inactive";
        // The media-level recvonly overrides the session's sendonly, and the answer is sendonly.
        QTest::newRow("media beats session") << "a=sendonly" << "a=recvonly" << "recvonly" << "sendonly";
    }
    void directions()
    {
        QFETCH(QString, sessionLine);
        QFETCH(QString, mediaLine);
        QFETCH(QString, direction);
        QFETCH(QString, answer);
        // A session line goes before the first m=, so it applies to both sections that follow.
        QString text = QStringLiteral("v=0\r\no=- 1 0 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\n");
        if (!sessionLine.isEmpty())
            text += sessionLine + QStringLiteral("\r\n");
        text += QStringLiteral("m=audio 4000 RTP/AVP 0\r\n");
        if (!mediaLine.isEmpty())
            text += mediaLine + QStringLiteral("\r\n");
        // The video section has no attribute of its own, so only the session line decides its
        // direction.
        text += QStringLiteral("m=video 4002 RTP/AVP 96\r\n");
        QCOMPARE(sdp::directions(text).value(0), direction);
        QCOMPARE(sdp::answerDirection(direction), answer);
        // Normalising leaves one sendrecv per line and none at session level.
        QCOMPARE(sdp::directions(sdp::withDirection(text, QStringLiteral("sendrecv"))),
                 QStringList({QStringLiteral("sendrecv"), QStringLiteral("sendrecv")}));
        // One line's direction changes; the other keeps what applied to it.
        const QStringList one = sdp::directions(sdp::withDirectionAt(text, 0, QStringLiteral("inactive")));
        // withDirectionAt touches section 0 only. Section 1 must keep its original direction; for
        // example, inactive inherited from the session in the "session inactive" row.
        QCOMPARE(one, QStringList({QStringLiteral("inactive"), sdp::directions(text).value(1)}));
    }

    // The offer lists telephone-event as 101 at 48000 without an fmtp, while the answer has only
    // Opus.
    void telephoneEventGoesBackIntoTheAnswer()
    {
        const QString offer = gathered({});
        const QString answer = QStringLiteral("v=0\r\no=- 2 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                              "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                              "a=rtpmap:111 OPUS/48000/2\r\n"
                                              "a=rtcp-fb:111 nack\r\n"
                                              "a=sendrecv\r\n");
        // The rate argument picks which offered telephone-event to carry over.
        const QString out = sdp::withTelephoneEvent(answer, offer, 48000);
        // 101 is appended after the answer's own format 111.
        QCOMPARE(section(out, 0).first(), QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111 101"));
        QCOMPARE(sdp::payloadType(out, 0, QStringLiteral("telephone-event"), 48000), 101);
        QCOMPARE(sdp::payloadType(out, 0, QStringLiteral("opus"), 48000), 111);
        // The offer has no fmtp for 101, so 0-15 is written for it. In tst_sdplimits an offered
        // 0-11 is copied instead.
        QVERIFY(section(out, 0).contains(QStringLiteral("a=fmtp:101 0-15")));
        // Nothing to add: offered at another rate, or already there.
        QCOMPARE(sdp::withTelephoneEvent(answer, offer, 8000), sdp::Parts::split(answer).join());
        // Running it again on its own output adds no second 101 or rtpmap.
        QCOMPARE(sdp::withTelephoneEvent(out, offer, 48000), out);
    }

    void payloadTypeNeedsTheFormatOnTheMediaLine()
    {
        // An rtpmap for a payload the m= line does not list does not count.
        const QString text = QStringLiteral("v=0\r\no=- 1 0 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\n"
                                            "m=audio 4000 RTP/AVP 0\r\na=rtpmap:111 opus/48000/2\r\n");
        // An rtpmap for 111 exists, but the m= line lists only 0, so the result is -1. OPUS
        // against the lower-case rtpmap also shows that name matching ignores case.
        QCOMPARE(sdp::payloadType(text, 0, QStringLiteral("OPUS"), 48000), -1);
        // A section index past the last section gives -1 rather than failing.
        QCOMPARE(sdp::payloadType(text, 5, QStringLiteral("OPUS"), 48000), -1);
    }
};

// No GUI application object is needed for pure text tests.
QTEST_GUILESS_MAIN(TestSdpText)
#include "tst_sdptext.moc"
