// What a peer's description can cost us: the number of media lines a usable
// description may have, and rewrites that read their text once however many
// lines and formats it has (a quadratic rewrite would not finish these rows
// within the test's time).

#include "media/gst/sdptext.h"

#include <QtTest>

using namespace tellwick;

namespace {

QString header()
{
    return QStringLiteral("v=0\r\no=- 1 0 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
}

// `count` audio lines with Opus only; the last one also offers telephone
// events at 48 kHz when `eventsOnLast`.
QString audioLines(int count, bool eventsOnLast = false)
{
    QString sdp = header();
    for (int i = 0; i < count; ++i) {
        const bool events = eventsOnLast && i == count - 1;
        sdp += QStringLiteral("m=audio %1 RTP/AVP 111%2\r\na=mid:%3\r\na=rtpmap:111 opus/48000/2\r\n")
                   .arg(10000 + i % 50000)
                   .arg(events ? QStringLiteral(" 101") : QString())
                   .arg(i);
        if (events)
            sdp += QStringLiteral("a=rtpmap:101 telephone-event/48000\r\na=fmtp:101 0-11\r\n");
    }
    return sdp;
}

} // namespace

class TestSdpLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mediaLineCap_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("usable");
        QTest::newRow("one") << 1 << true;
        QTest::newRow("the most we take") << sdp::kMaxMediaLines << true;
        QTest::newRow("one more") << sdp::kMaxMediaLines + 1 << false;
        QTest::newRow("a hundred thousand") << 100000 << false;
    }

    void mediaLineCap()
    {
        QFETCH(int, lines);
        QFETCH(bool, usable);
        const QString problem = sdp::check(audioLines(lines));
        QCOMPARE(problem.isEmpty(), usable);
        if (!usable)
            QCOMPARE(problem, QStringLiteral("the session description has more than %1 media lines").arg(sdp::kMaxMediaLines));
    }

    // Our own offer with very many audio lines: telephone events go onto
    // every one of them.
    void telephoneEventsOnManyLines()
    {
        const int count = 20000;
        const QString out = sdp::withTelephoneEvent(audioLines(count), 101, 48000);
        const sdp::Parts parts = sdp::Parts::split(out);
        QCOMPARE(int(parts.media.size()), count);
        QCOMPARE(sdp::payloadType(parts, 0, QStringLiteral("telephone-event"), 48000), 101);
        QCOMPARE(sdp::payloadType(parts, count - 1, QStringLiteral("telephone-event"), 48000), 101);
        QCOMPARE(out.count(QStringLiteral("a=rtpmap:101 telephone-event/48000")), count);
    }

    // An offer whose telephone events sit on its last of many lines: the
    // answer gets them back, with the offer's fmtp.
    void telephoneEventsBackIntoTheAnswer()
    {
        const int count = 20000;
        const QString answer = header() + QStringLiteral("m=audio 9 RTP/AVP 111\r\na=rtpmap:111 opus/48000/2\r\n");
        const QString out = sdp::withTelephoneEvent(answer, audioLines(count, true), 48000);
        QVERIFY2(out.contains(QStringLiteral("a=rtpmap:101 telephone-event/48000\r\na=fmtp:101 0-11\r\n")), qPrintable(out));
    }

    // One media line with a hundred thousand formats, the one asked for last.
    void payloadTypeAmongManyFormats()
    {
        const int count = 100000;
        QString m = QStringLiteral("m=audio 9 RTP/AVP");
        QString maps;
        for (int pt = 0; pt < count; ++pt) {
            m += QStringLiteral(" %1").arg(pt);
            maps += QStringLiteral("a=rtpmap:%1 %2/8000\r\n").arg(pt).arg(pt == count - 1 ? "PCMU" : "X");
        }
        const QString sdp = header() + m + QStringLiteral("\r\n") + maps;
        QCOMPARE(sdp::payloadType(sdp, 0, QStringLiteral("pcmu"), 8000), count - 1);
    }
};

QTEST_GUILESS_MAIN(TestSdpLimits)
#include "tst_sdplimits.moc"
