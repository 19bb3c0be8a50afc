// bench/roombench.cpp (run with bench/roombench.sh): our room client beside
// LiveKit's own JavaScript client on the test room server, on one machine in
// one run: the time from connecting to the first remote sound, the CPU of a
// three-party room with sound and pictures, and memory over many joins and
// leaves.
#include "core/scheduler.h"
#include "media/gst/gstmediabackend.h"
#include "roomrig.h"
#include "rooms/livekitroom.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

using namespace tellwick;
using namespace tellwick::rooms;
using namespace tellwick::testing;

namespace {

double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line: 11 and 12 here.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

qint64 rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

class Bench
{
public:
    Bench() { m_media.waitForWarmUp(); }

    std::unique_ptr<LiveKitRoom> room()
    {
        LiveKitRoom::Engine engine;
        engine.media = &m_media;
        return std::make_unique<LiveKitRoom>(RoomOptions{}, engine, m_scheduler);
    }

    // Connect to the first received sound of someone already in the room:
    // ours joining as the room screen joins (connect, then the microphone;
    // the server sends us the others once our publisher connection is up),
    // then LiveKit's client joining its own way.
    void firstSound(int runs)
    {
        std::vector<double> ours;
        std::vector<double> theirs;
        for (int i = 0; i < runs; ++i) {
            RoomServer server;
            auto far = server.jsClient(QStringLiteral("far"), QStringLiteral("r"), {QStringLiteral("--tone"), QStringLiteral("1000")});
            if (!far->waitForEvent(QStringLiteral("connected"), 20000))
                continue;
            auto r = room();
            bool heard = false;
            // The far end sends sound only: its first subscribed track is it.
            QObject::connect(r.get(), &Room::changed, [&](RoomEvent e) { heard = heard || e == RoomEvent::TrackSubscribed; });
            const QString token = RoomServer::token(QStringLiteral("ours"), {}, QStringLiteral("r"));
            QElapsedTimer t;
            t.start();
            const QString error = QCoro::waitFor(r->connect(server.url(), token));
            if (error.isEmpty())
                r->setMicrophoneEnabled(true);
            if (error.isEmpty() && QTest::qWaitFor([&] { return heard; }, 10000))
                ours.push_back(double(t.nsecsElapsed()) / 1e6);
            QCoro::waitFor(r->disconnect());
            // LiveKit's client measures itself the same way (connect() to
            // its first subscribed sound).
            auto js = server.jsClient(QStringLiteral("js"), QStringLiteral("r"), {QStringLiteral("--tone"), QStringLiteral("0")});
            if (auto timing = js->waitForEvent(QStringLiteral("firstAudio"), 20000))
                theirs.push_back(timing->value(QStringLiteral("ms")).toDouble());
        }
        std::printf("connect to first remote sound, median of %d runs (target under 500 ms):\n", runs);
        std::printf("   ours                      %8.1f ms   (%zu runs)\n", median(ours), ours.size());
        std::printf("   LiveKit's JS client       %8.1f ms   (%zu runs)\n", median(theirs), theirs.size());
    }

    // Three in a room, everyone sending sound and pictures: the CPU each
    // participant's process spends over the same seconds.
    void threeParty(int seconds)
    {
        RoomServer server;
        const QStringList av{QStringLiteral("--tone"), QStringLiteral("700"), QStringLiteral("--video"), QStringLiteral("1280x720")};
        auto js1 = server.jsClient(QStringLiteral("js1"), QStringLiteral("r"), av);
        auto js2 = server.jsClient(QStringLiteral("js2"), QStringLiteral("r"), av);
        auto r = room();
        if (!js1->waitForEvent(QStringLiteral("connected"), 20000) || !js2->waitForEvent(QStringLiteral("connected"), 20000)
            || !QCoro::waitFor(r->connect(server.url(), RoomServer::token(QStringLiteral("ours"), {}, QStringLiteral("r")))).isEmpty()
            || !QCoro::waitFor(r->setMicrophoneEnabled(true)).isEmpty() || !QCoro::waitFor(r->setCameraEnabled(true)).isEmpty()) {
            std::printf("three-party room: could not set it up\n");
            return;
        }
        QTest::qWait(5000); // everyone subscribed, encoders settled
        const qint64 self = QCoreApplication::applicationPid();
        const double ours0 = cpuSecondsOf(self);
        const double js0 = cpuSecondsOf(js1->process().processId());
        QTest::qWait(seconds * 1000);
        const double ours = (cpuSecondsOf(self) - ours0) / seconds;
        const double js = (cpuSecondsOf(js1->process().processId()) - js0) / seconds;
        std::printf("three-party room, sound and 1280 x 720 pictures each way, %d s (target: ours at most the JS client's):\n",
                    seconds);
        std::printf("   ours                      %6.1f %% of a core\n", 100 * ours);
        std::printf("   LiveKit's JS client       %6.1f %% of a core   (ratio %.2f)\n", 100 * js, js > 0 ? ours / js : 0.0);
        QCoro::waitFor(r->disconnect());
    }

    // Memory over many joins and leaves of one room, each with the microphone.
    void joinsAndLeaves(int count)
    {
        RoomServer server;
        auto far = server.jsClient(QStringLiteral("far"), QStringLiteral("r"), {QStringLiteral("--tone"), QStringLiteral("1000")});
        far->waitForEvent(QStringLiteral("connected"), 20000);
        std::printf("memory over %d joins and leaves (target: flat):\n   after join   VmRSS\n", count);
        qint64 first = -1;
        qint64 last = -1;
        for (int i = 1; i <= count; ++i) {
            {
                auto r = room();
                QCoro::waitFor(r->connect(server.url(), RoomServer::token(QStringLiteral("ours"), {}, QStringLiteral("r"))));
                QCoro::waitFor(r->setMicrophoneEnabled(true));
                QTest::qWait(300);
                QCoro::waitFor(r->disconnect());
            }
            QTest::qWait(100);
            if (i == 10 || i % 10 == 0) {
                last = rssKb();
                if (first < 0)
                    first = last;
                std::printf("   %5d        %.1f MB\n", i, double(last) / 1024);
            }
        }
        std::printf("   growth from join 10 to join %d: %+.1f %%\n", count, first > 0 ? 100.0 * double(last - first) / double(first) : 0.0);
    }

private:
    gst::GstMediaBackend m_media;
    Scheduler m_scheduler;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Room client figures beside LiveKit's JavaScript client"));
    options.addHelpOption();
    options.addOption({QStringLiteral("runs"), QStringLiteral("Joins timed for the first sound"), QStringLiteral("N"), QStringLiteral("10")});
    options.addOption({QStringLiteral("cpu-seconds"), QStringLiteral("Seconds the three-party room is measured"), QStringLiteral("S"),
                       QStringLiteral("20")});
    options.addOption({QStringLiteral("joins"), QStringLiteral("Joins and leaves for the memory figures"), QStringLiteral("N"),
                       QStringLiteral("50")});
    options.process(app);
    if (const QString unusable = gst::GstMediaBackend::initialize(); !unusable.isEmpty()) {
        std::fprintf(stderr, "roombench: %s\n", qPrintable(unusable));
        return 1;
    }
    qputenv("TELLWICK_TEST_MEDIA_DEVICES", "1"); // a test picture stands in for the camera
    Bench bench;
    bench.firstSound(options.value(QStringLiteral("runs")).toInt());
    bench.threeParty(options.value(QStringLiteral("cpu-seconds")).toInt());
    bench.joinsAndLeaves(options.value(QStringLiteral("joins")).toInt());
    return 0;
}
