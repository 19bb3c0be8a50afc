// The call statistics in the activity log: the lines one sample writes from
// a call's reports (missing values, the last report of a kind winning, the
// video rates from the byte counts, rounding), and the samples of a whole
// call on the main screen: every 5 s from the answer to the end.

#include "fakecall.h"
#include "mainscreen.h"

#include "call/callsession.h"
#include "call/callstatistics.h"
#include "call/callvideo.h"
#include "records/activitylog.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

// Fills both of StatsReport's first two fields with the same name; the tests vary only that name
// and the values map, so several reports here can share it.
StatsReport report(const char *type, QVariantMap values)
{
    return StatsReport{QString::fromLatin1(type), QString::fromLatin1(type), std::move(values)};
}

// A voice call's reports, as the engine gives them.
std::vector<StatsReport> voice()
{
    // VoiceLine is traced from these values: out packets 250 and bytes 40000, in packets 248 and
    // bytes 39680 (given as a double but printed as a whole number), and audioLevel 0.123456
    // printed with four decimals as mic=0.1235.
    return {report("outbound-rtp", {{"kind", "audio"}, {"packetsSent", 250}, {"bytesSent", qint64(40000)}}),
            report("inbound-rtp", {{"kind", "audio"}, {"packetsReceived", 248}, {"bytesReceived", 39680.0}}),
            report("media-source", {{"kind", "audio"}, {"audioLevel", 0.123456}})};
}

// A video call's reports with these byte counts.
std::vector<StatsReport> video(qint64 sent, qint64 received)
{
    // Starts from the voice reports, so a video call's reports also carry an audio line.
    std::vector<StatsReport> r = voice();
    r.push_back(report("outbound-rtp", {{"kind", "video"},
                                        {"bytesSent", sent},
                                        {"frameWidth", 1280},
                                        {"frameHeight", 720},
                                        {"framesPerSecond", 29.5},
                                        {"qualityLimitationReason", "bandwidth"}}));
    // Marks the inbound report by mediaType rather than kind; the expected video line shows that
    // either key marks a report's media.
    r.push_back(report("inbound-rtp", {{"mediaType", "video"},
                                       {"bytesReceived", received},
                                       {"frameWidth", 640},
                                       {"frameHeight", 360},
                                       {"framesPerSecond", 24.4},
                                       {"packetsLost", 3},
                                       {"nackCount", 2},
                                       {"pliCount", 1}}));
    // The expected est=3100kbps is 3100400 bits/s over 1000, rounded; neither 2400000 nor the
    // non-numeric "lots" reaches the line.
    r.push_back(report("candidate-pair", {{"availableOutgoingBitrate", 2400000.0}}));
    r.push_back(report("candidate-pair", {{"availableOutgoingBitrate", 3100400.0}}));
    r.push_back(report("candidate-pair", {{"availableOutgoingBitrate", "lots"}}));
    return r;
}

// The audio line for voice(), expected by the first audio row.
const QString VoiceLine = QStringLiteral("AUDIO out packets=250 bytes=40000 mic=0.1235 | in packets=248 bytes=39680");

} // namespace

// Lets a report vector travel in a QVariant column and be read back with value<>().
Q_DECLARE_METATYPE(std::vector<tellwick::StatsReport>)

class TestCallStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void audioLine_data()
    {
        QTest::addColumn<QVariant>("reports"); // std::vector<StatsReport> in a QVariant
        QTest::addColumn<QString>("line");
        QTest::newRow("all there") << QVariant::fromValue(voice()) << VoiceLine;
        // With no reports, each direction prints "none" and the mic prints "?".
        QTest::newRow("no reports") << QVariant::fromValue(std::vector<StatsReport>{})
                                    << "AUDIO out none mic=? | in none";
        // Reports without values print "?" for each count, but a media-source report without
        // audioLevel prints mic=0.0000, not "?"; an inbound report marked by mediaType audio still
        // counts as audio.
        QTest::newRow("values missing") << QVariant::fromValue(std::vector<StatsReport>{
            report("outbound-rtp", {{"kind", "audio"}}), report("inbound-rtp", {{"mediaType", "audio"}}),
            report("media-source", {{"kind", "audio"}})})
                                        << "AUDIO out packets=? bytes=? mic=0.0000 | in packets=? bytes=?";
        // A second audio outbound report replaces the first one's numbers with 9 and 90, while the
        // inbound side and the mic keep voice()'s values.
        std::vector<StatsReport> twice = voice();
        twice.push_back(report("outbound-rtp", {{"kind", "audio"}, {"packetsSent", 9}, {"bytesSent", 90}}));
        QTest::newRow("the last report of a kind wins")
            << QVariant::fromValue(twice) << "AUDIO out packets=9 bytes=90 mic=0.1235 | in packets=248 bytes=39680";
        // A video outbound report alone leaves the audio line as if there were no reports.
        QTest::newRow("video reports are not audio")
            << QVariant::fromValue(std::vector<StatsReport>{report("outbound-rtp", {{"kind", "video"}, {"bytesSent", 5}})})
            << "AUDIO out none mic=? | in none";
    }
    void audioLine()
    {
        QFETCH(QVariant, reports);
        QFETCH(QString, line);
        // No previous counts, a sample at 5 s and a voice call (false), so there must be no video
        // line at all.
        const StatsLines lines = statsLines(reports.value<std::vector<StatsReport>>(), {}, 5, false);
        QCOMPARE(lines.audio, line);
        QCOMPARE(lines.video, std::nullopt); // a voice call writes one line
    }

    // The video line: the first sample of a call has no rates; later ones
    // count the bytes since the previous sample.
    void videoLine_data()
    {
        QTest::addColumn<QVariant>("reports");
        QTest::addColumn<qint64>("sentBefore");
        QTest::addColumn<qint64>("receivedBefore");
        QTest::addColumn<double>("before"); // seconds; 0: no sample yet
        QTest::addColumn<QString>("line");
        // The first sample has before = 0, so both rates print "?"; 29.5 fps rounds to 30 and 24.4
        // to 24, and est still shows.
        QTest::newRow("first sample") << QVariant::fromValue(video(750000, 100000)) << qint64(0) << qint64(0) << 0.0
                                      << "VIDEO out 1280x720 30fps ?kbps limit=bandwidth est=3100kbps"
                                         " | in 640x360 24fps ?kbps lost=3 nack=2 pli=1";
        // Rates are the byte difference times 8 over the seconds since the previous sample (10 − 5
        // = 5 s): out (1500000 − 750000)·8/5 = 1,200,000 b/s = 1200kbps; in (200000 − 100000)·8/5
        // = 160kbps.
        QTest::newRow("750,000 bytes in 5 s") << QVariant::fromValue(video(1500000, 200000)) << qint64(750000)
                                              << qint64(100000) << 5.0
                                              << "VIDEO out 1280x720 30fps 1200kbps limit=bandwidth est=3100kbps"
                                                 " | in 640x360 24fps 160kbps lost=3 nack=2 pli=1";
        // 125 bytes in 2 s is 0.5 kbps: halves go away from zero.
        QTest::newRow("half up") << QVariant::fromValue(video(1125, 875)) << qint64(1000) << qint64(1000) << 8.0
                                 << "VIDEO out 1280x720 30fps 1kbps limit=bandwidth est=3100kbps"
                                    " | in 640x360 24fps -1kbps lost=3 nack=2 pli=1";
        // voice() has no video reports, so with video on both directions print "none".
        QTest::newRow("no video reports") << QVariant::fromValue(voice()) << qint64(0) << qint64(0) << 5.0
                                          << "VIDEO out none | in none";
        // Video reports without values print "?" in every field, and with no candidate-pair report
        // the est field is left out of the line.
        QTest::newRow("values missing")
            << QVariant::fromValue(std::vector<StatsReport>{report("outbound-rtp", {{"kind", "video"}}),
                                                            report("inbound-rtp", {{"kind", "video"}})})
            << qint64(0) << qint64(0) << 5.0 << "VIDEO out ?x? ?fps ?kbps limit=? | in ?x? ?fps ?kbps lost=? nack=? pli=?";
    }
    void videoLine()
    {
        QFETCH(QVariant, reports);
        QFETCH(qint64, sentBefore);
        QFETCH(qint64, receivedBefore);
        QFETCH(double, before);
        QFETCH(QString, line);
        // The sample is at 10 s, so the interval is 10 − before; in the half-up row that is 2 s,
        // and 875 − 1000 = −125 bytes gives −0.5 kbps, printed as −1.
        const StatsLines lines = statsLines(reports.value<std::vector<StatsReport>>(),
                                            VideoCounts{sentBefore, receivedBefore, before}, 10, true);
        QCOMPARE(lines.video.value_or(QString()), line);
        // The returned counts carry this sample's time, whatever came before, ready for the next
        // sample.
        QCOMPARE(lines.counts.atSeconds, 10.0);
    }

    // The counts a sample leaves for the next one.
    void countsCarryOver()
    {
        // The first sample of a call starts from default counts; the counts it returns hold the
        // byte totals seen so far.
        const StatsLines first = statsLines(video(750000, 100000), {}, 5, true);
        QCOMPARE(first.counts.bytesSent, 750000);
        QCOMPARE(first.counts.bytesReceived, 100000);
        // Passing first.counts back gives the 1200kbps out rate traced in the "750,000 bytes in 5
        // s" row.
        const StatsLines second = statsLines(video(1500000, 200000), first.counts, 10, true);
        QVERIFY(second.video->contains(QLatin1String(" 1200kbps ")));
    }

    // On the main screen: one sample every 5 s from the answer to the end of
    // the call, two lines each in a video call; a failed request stops them.
    void samplesOfACall_data()
    {
        QTest::addColumn<bool>("videoCall");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("audioLines");
        QTest::addColumn<int>("videoLines");
        // 15 s of an answered call gives samples at 5, 10 and 15 s: three audio lines, plus three
        // video lines in a video call.
        QTest::newRow("voice call") << false << QString() << 3 << 0;
        QTest::newRow("video call") << true << QString() << 3 << 3;
        // The first request fails: the failure is logged once and sampling ends, so there are no
        // lines and one request.
        QTest::newRow("the request fails") << false << QStringLiteral("no transport") << 0 << 0;
    }
    void samplesOfACall()
    {
        QFETCH(bool, videoCall);
        QFETCH(QString, failure);
        QFETCH(int, audioLines);
        QFETCH(int, videoLines);
        MainScreen screen;
        screen.state->startUp();
        FakeCall call;
        call.stats = StatsResult{videoCall ? video(750000, 100000) : voice(), failure};
        CallSession *session = screen.state->call();
        // A local call starts ringing; 20 s of ringing must ask for nothing, because sampling
        // starts at the answer.
        session->handleCallEvent(&call, {CallState::CallInitiation, CallOriginator::Local, nullptr, {}});
        screen.clock->advance(20s); // ringing: no samples
        QCOMPARE(call.statsAsked, 0);
        // Video is switched on before the answer, so the samples are taken as a video call's.
        if (videoCall)
            screen.state->video()->setVideo(true);
        session->handleCallEvent(&call, {CallState::Confirmed, CallOriginator::Remote, nullptr, {}});
        // One millisecond short of the first sample at 5 s.
        screen.clock->advance(4999ms);
        QCOMPARE(call.statsAsked, 0);
        // Brings the time to 15 s after the answer, when the third sample is due.
        screen.clock->advance(10001ms);
        // Lets the pending statistics results reach the log before the lines are counted.
        QCoreApplication::processEvents();
        const auto count = [&](const char *start) {
            return int(std::count_if(screen.state->log()->lines().begin(), screen.state->log()->lines().end(),
                                     [&](const QString &l) { return l.contains(QLatin1String(start)); }));
        };
        // After the call ends, 30 more seconds must add no request and no line.
        session->handleCallEvent(&call, {CallState::Ended, CallOriginator::Remote, nullptr, {}});
        screen.clock->advance(30s);
        QCoreApplication::processEvents();
        QCOMPARE(count("AUDIO out "), audioLines);
        QCOMPARE(count("VIDEO out "), videoLines);
        QCOMPARE(count("Call stats unavailable: no transport"), failure.isEmpty() ? 0 : 1);
        // Three requests in a working call; after a failure, only the first.
        QCOMPARE(call.statsAsked, failure.isEmpty() ? 3 : 1);
        screen.state->shutDown();
    }
};

QTEST_MAIN(TestCallStatistics)
#include "tst_callstatistics.moc"
