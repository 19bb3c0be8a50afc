// The description texts of a room's connections: the server's offer cut to
// what we receive, and our offer naming each sent track as the server knows it.
#include "rooms/roomsdp.h"

#include <QTest>

using namespace tellwick::rooms;

namespace {

// Joins the lines with CRLF and adds one more CRLF, so every line, the last included, ends in CRLF
// as the assertions expect; {"v=0", "a=x"} gives "v=0\r\na=x\r\n".
QString sdp(std::initializer_list<const char *> lines)
{
    QStringList out;
    for (const char *l : lines)
        out << QString::fromLatin1(l);
    return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

class TestRoomSdp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void offerCutToWhatWeReceive()
    {
        // Three m-sections. Audio offers opus 111, red 63 (whose fmtp refers back to 111) and PCMU
        // 0. Video offers VP8 96 with rtx 97 and ulpfec 127, plus an FID group of SSRCs 21 and 22.
        // A last video section offers only VP9 98.
        const QString offer = sdp({"v=0", "a=group:BUNDLE 0 1",
                                   "m=audio 9 UDP/TLS/RTP/SAVPF 111 63 0", "a=mid:0", "a=rtpmap:111 opus/48000/2",
                                   "a=fmtp:111 minptime=10", "a=rtcp-fb:111 transport-cc", "a=rtpmap:63 red/48000/2",
                                   "a=fmtp:63 111/111", "a=rtpmap:0 PCMU/8000", "a=ssrc:11 msid:PA_a|TR_a TR_a",
                                   "m=video 9 UDP/TLS/RTP/SAVPF 96 97 127", "a=mid:1", "a=rtpmap:96 VP8/90000",
                                   "a=rtcp-fb:96 nack pli", "a=rtpmap:97 rtx/90000", "a=fmtp:97 apt=96",
                                   "a=rtpmap:127 ulpfec/90000", "a=rtcp-fb:* transport-cc", "a=ssrc-group:FID 21 22",
                                   "a=ssrc:21 msid:PA_a|TR_v TR_v", "a=ssrc:22 msid:PA_a|TR_v TR_v",
                                   "m=video 9 UDP/TLS/RTP/SAVPF 98", "a=mid:2", "a=rtpmap:98 VP9/90000"});
        const QString cut = onlyWhatWeReceive(offer);
        // Each m-line keeps only its first payload, 111 for audio and 96 for video, and the line
        // then ends right after it.
        QVERIFY(cut.contains(QLatin1String("m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n")));
        QVERIFY(cut.contains(QLatin1String("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n")));
        // Everything tied to a dropped payload must be gone: its rtpmap and fmtp, the rtx apt
        // line, the FID group and the SSRC line of the group's second member; the trailing space
        // keeps "a=ssrc:22 " from matching some other SSRC.
        for (const char *gone : {"red/48000", "fmtp:63", "PCMU", "rtx/90000", "apt=96", "ulpfec", "ssrc-group", "a=ssrc:22 "})
            QVERIFY2(!cut.contains(QLatin1String(gone)), gone);
        // Lines for kept payloads, wildcard feedback and the first SSRC line of each section
        // survive unchanged.
        for (const char *kept : {"a=fmtp:111 minptime=10", "a=rtcp-fb:111 transport-cc", "a=rtcp-fb:96 nack pli",
                                 "a=rtcp-fb:* transport-cc", "a=ssrc:11 msid:PA_a|TR_a TR_a", "a=ssrc:21 msid:PA_a|TR_v TR_v"})
            QVERIFY2(cut.contains(QLatin1String(kept)), kept);
        // A section in nothing we speak stays a valid line (and is refused).
        QVERIFY(cut.contains(QLatin1String("m=video 9 UDP/TLS/RTP/SAVPF 98\r\n")));
        // All three mids remain, in their original order.
        QCOMPARE(midsOf(cut), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    }

    void ourTracksNamed_data()
    {
        // Every row expects the same output, so the naming must not depend on whether audioLine
        // and videoLine hold the indices 0 and 1 or -1.
        QTest::addColumn<int>("audioLine");
        QTest::addColumn<int>("videoLine");
        QTest::newRow("m-lines known") << 0 << 1;
        QTest::newRow("video's m-line not known yet") << 0 << -1;
        QTest::newRow("neither known") << -1 << -1;
    }
    void ourTracksNamed()
    {
        QFETCH(int, audioLine);
        QFETCH(int, videoLine);
        // As webrtcbin writes it: SSRC lines before the mid, named after the
        // transceiver, and no a=msid line.
        const QString offer = sdp({"v=0", "m=audio 9 UDP/TLS/RTP/SAVPF 111", "a=sendonly",
                                   "a=ssrc:5 msid:user1@host webrtctransceiver0", "a=ssrc:5 cname:user1@host", "a=mid:audio0",
                                   "m=video 0 UDP/TLS/RTP/SAVPF 96", "a=bundle-only", "a=mid:video1"});
        // The third and fourth fields of each SentTrack become the two parts of the msid written
        // for that track.
        const QString named = withTrackIds(offer, {SentTrack{audioLine, QStringLiteral("audio"), QStringLiteral("PA_me"), QStringLiteral("cid-a")},
                                                   SentTrack{videoLine, QStringLiteral("video"), QStringLiteral("PA_me"), QStringLiteral("cid-v")}});
        // The new a=msid line comes straight after the m-line, ahead of the existing attributes.
        QVERIFY(named.contains(QLatin1String("m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=msid:PA_me cid-a\r\n")));
        QVERIFY(named.contains(QLatin1String("a=ssrc:5 msid:PA_me cid-a\r\n")));
        QVERIFY(named.contains(QLatin1String("a=ssrc:5 cname:user1@host\r\n")));
        // The transceiver-based name must be gone everywhere, the ssrc msid line included, while
        // the cname line stays.
        QVERIFY(!named.contains(QLatin1String("webrtctransceiver")));
        QVERIFY(named.contains(QLatin1String("m=video 0 UDP/TLS/RTP/SAVPF 96\r\na=msid:PA_me cid-v\r\n")));
        // A total of two means exactly one a=msid line per section and none added twice.
        QCOMPARE(named.count(QLatin1String("a=msid:")), 2);
    }

    void candidates_data()
    {
        // One complete candidate object, then three that must be rejected: no candidate field, a
        // candidate that is not a string, and text that is not JSON.
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("LiveKit's form") << R"({"candidate":"candidate:1 1 udp 2 10.0.0.1 5000 typ host","sdpMid":"0","sdpMLineIndex":0,"usernameFragment":"u"})" << true;
        QTest::newRow("no candidate") << R"({"sdpMid":"0"})" << false;
        QTest::newRow("candidate not text") << R"({"candidate":5})" << false;
        QTest::newRow("not JSON") << "candidate:1 1 udp" << false;
    }
    void candidates()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        const auto c = IceCandidate::fromJson(json);
        QCOMPARE(c.has_value(), valid);
        if (c) {
            // Serialising a parsed candidate with toJson and parsing it again gives the same
            // candidate string.
            QCOMPARE(IceCandidate::fromJson(c->toJson())->candidate, c->candidate);
            QCOMPARE(c->sdpMid, QStringLiteral("0"));
        }
        // Checked on every row regardless of the JSON: candidateFrom strips the leading "a=" of an
        // SDP attribute line.
        QCOMPARE(candidateFrom(QStringLiteral("a=candidate:1 1 udp")), QStringLiteral("candidate:1 1 udp"));
    }
};

QTEST_GUILESS_MAIN(TestRoomSdp)
#include "tst_roomsdp.moc"
