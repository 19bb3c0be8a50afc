// Our room client in rooms with LiveKit's own JavaScript client, on the test
// room server: sound by pitch and pictures both ways, three in a room,
// speaking, mutes, leaving, refused tokens, a server that stops, a signalling
// connection cut for three seconds, a desktop without a camera, and an
// ICE-lite server. The microphone is the private PulseAudio's 440 Hz sine;
// what we play is read from its null sink's monitor.
#include "../line/soundcheck.h"
#include "core/scheduler.h"
#include "media/gst/gstmediabackend.h"
#include "roomrig.h"
#include "rooms/livekitroom.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace tellwick;
using namespace tellwick::rooms;
using namespace tellwick::testing;

namespace {

// The pitch each JS client should report hearing from us, and the one that must never turn up in
// what we play back.
constexpr int ourTone = 440;  // the private PulseAudio's microphone
// The pitch js1 and, in two tests, the only JS client are started with, so it is what we should
// play back.
constexpr int theirTone = 1000;

// An empty identity matches an event from anyone, so isEvent(e, "connected") holds for a
// connection report whatever its identity.
bool isEvent(const QJsonObject &e, const char *name, const QString &identity = {})
{
    return e.value(QStringLiteral("event")).toString() == QLatin1String(name)
        && (identity.isEmpty() || e.value(QStringLiteral("identity")).toString() == identity);
}

// A JS client's report that it hears `identity` at `hz`.
auto hears(const QString &identity, int hz)
{
    // The tolerance is 5 % of the pitch: for 440 Hz a reported 430 Hz passes (10 < 22), but 465 Hz
    // fails (25 > 22).
    return [identity, hz](const QJsonObject &e) {
        return isEvent(e, "audio", identity) && std::abs(e.value(QStringLiteral("hz")).toDouble() - hz) < hz * 0.05;
    };
}

// A JS client's report that it sees `identity`'s pictures at a size, not blank.
auto sees(const QString &identity, int width, int height)
{
    // Width and height must match exactly, and at least one frame must have arrived, so a track
    // that is announced but empty does not count.
    return [identity, width, height](const QJsonObject &e) {
        return isEvent(e, "video", identity) && e.value(QStringLiteral("width")).toInt() == width
            && e.value(QStringLiteral("height")).toInt() == height && !e.value(QStringLiteral("blank")).toBool()
            && e.value(QStringLiteral("frames")).toInt() > 0;
    };
}

// Returns a copy of the first participant with that identity, so callers that wait for a change
// call it again on each try rather than keeping the result.
std::optional<RoomParticipant> find(const std::vector<RoomParticipant> &people, const QString &identity)
{
    for (const RoomParticipant &p : people)
        if (p.identity == identity)
            return p;
    return std::nullopt;
}

} // namespace

// Every test shares one media backend and one scheduler, but each builds its own room server, so
// no room state carries from one test to the next.
class TestRoomClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<gst::GstMediaBackend> m_media;
    // Handed to every room made by makeRoom, so all rooms run on the same scheduler.
    Scheduler m_scheduler;

    // A null media means the shared backend; noCamera passes its own backend configured without a
    // working camera.
    std::unique_ptr<LiveKitRoom> makeRoom(gst::GstMediaBackend *media = nullptr)
    {
        LiveKitRoom::Engine engine;
        engine.media = media ? media : m_media.get();
        return std::make_unique<LiveKitRoom>(RoomOptions{}, engine, m_scheduler);
    }

    // Joins with the microphone and, when asked, the camera.
    void join(LiveKitRoom &room, const RoomServer &server, const QString &identity, bool camera)
    {
        // The token names the same string as identity and display name, always for room r1; on
        // failure the message carries the server's log to help diagnose it.
        const QString error = QCoro::waitFor(room.connect(server.url(), RoomServer::token(identity, identity, QStringLiteral("r1"))));
        QVERIFY2(error.isEmpty(), qPrintable(error + QStringLiteral("\n") + QString::fromUtf8(server.log())));
        // The enable calls return an error text, empty on success, so comparing with QString()
        // asserts that it worked.
        QCOMPARE(QCoro::waitFor(room.setMicrophoneEnabled(true)), QString());
        if (camera)
            QCOMPARE(QCoro::waitFor(room.setCameraEnabled(true)), QString());
    }

private Q_SLOTS:
    // If the GStreamer backend cannot start, every test in this case is skipped with its reason,
    // not failed.
    void initTestCase()
    {
        const QString unusable = gst::GstMediaBackend::initialize();
        if (!unusable.isEmpty())
            QSKIP(qPrintable(unusable));
        qputenv("TELLWICK_TEST_MEDIA_DEVICES", "1"); // a test picture stands in for the camera
        m_media = std::make_unique<gst::GstMediaBackend>();
        m_media->waitForWarmUp();
    }

    // One scenario in stages: each stage relies on the room, JS clients and recorder left by the
    // one before.
    void twoWayThenThree()
    {
        RoomServer server;
        QVERIFY2(server.running(), server.log().constData());
        auto js = server.jsClient(QStringLiteral("js1"), QStringLiteral("r1"),
                                  {QStringLiteral("--tone"), QString::number(theirTone), QStringLiteral("--video"), QStringLiteral("640x360")});
        QVERIFY2(js->waitForEvent(QStringLiteral("connected"), 20000), js->log().constData());

        // The recorder starts before we join so that all our playback is captured; clear() below
        // narrows what is checked.
        SinkRecorder played;
        QCOMPARE(played.start(), QString());
        auto room = makeRoom();
        join(*room, server, QStringLiteral("ours"), true);

        // They hear our 440 Hz and see our camera at 1280 x 720.
        QVERIFY2(js->waitFor(hears(QStringLiteral("ours"), ourTone), 15000), js->story() + server.log().right(3000));
        QVERIFY2(js->waitFor(sees(QStringLiteral("ours"), 1280, 720), 15000), js->story().constData());

        // We see them with their pictures, and play their 1000 Hz.
        QTRY_VERIFY_WITH_TIMEOUT(find(room->remoteParticipants(), QStringLiteral("js1")).has_value(), 10000);
        // The lambda is called in place inside the macro, so it is evaluated again on each retry;
        // 640 x 360 is js1's --video size.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto them = find(room->remoteParticipants(), QStringLiteral("js1"));
                return them && !them->video.empty() && them->video[0].frames && them->video[0].frames->count() > 10
                    && them->video[0].frames->latest().size() == QSize(640, 360);
            }(),
            15000);
        // Dropping the audio recorded so far means the check covers only the next 1.5 s, and it
        // must hold at least 5 stretches of their tone.
        played.clear();
        QTest::qWait(1500);
        QVERIFY2(stretchesWithTone(played.heard(), theirTone) >= 5, qPrintable(played.errors()));

        // Adaptive streaming: the size their picture is shown at, then hidden.
        const QString video = find(room->remoteParticipants(), QStringLiteral("js1"))->video[0].sid;
        // Reads the server's /_state afresh on each call and returns the settings it holds for
        // js1's track on our behalf, or an empty object, in which case width reads 0 and disabled
        // reads false.
        const auto setting = [&] {
            const QJsonArray people = QJsonDocument::fromJson(server.control("GET", QStringLiteral("/_state")))
                                          .object()
                                          .value(QStringLiteral("participants"))
                                          .toArray();
            for (const QJsonValue &p : people)
                if (p.toObject().value(QStringLiteral("identity")).toString() == QLatin1String("ours"))
                    return p.toObject().value(QStringLiteral("settings")).toObject().value(video).toObject();
            return QJsonObject();
        };
        // 320 x 180 should reach the server as the wanted width; 0 x 0 should disable the track;
        // the last call asks for the full size again.
        room->setVideoShown(video, 320, 180);
        QTRY_COMPARE_WITH_TIMEOUT(setting().value(QStringLiteral("width")).toInt(), 320, 3000);
        QCOMPARE(setting().value(QStringLiteral("disabled")).toBool(), false);
        room->setVideoShown(video, 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(setting().value(QStringLiteral("disabled")).toBool(), 3000);
        room->setVideoShown(video, 640, 360);
        // The recorder has kept everything since the clear above, so even a moment of our 440 Hz
        // in playback fails this.
        QCOMPARE(stretchesWithTone(played.heard(), ourTone), 0); // our own sound is not played back

        // A third: a second JS client sees and hears both of us, and we see two.
        auto js2 = server.jsClient(QStringLiteral("js2"), QStringLiteral("r1"),
                                   {QStringLiteral("--tone"), QStringLiteral("700"), QStringLiteral("--video"), QStringLiteral("320x240")});
        QVERIFY(js2->waitFor(hears(QStringLiteral("ours"), ourTone), 20000));
        QVERIFY(js2->waitFor(hears(QStringLiteral("js1"), theirTone), 20000));
        QVERIFY(js2->waitFor(sees(QStringLiteral("ours"), 1280, 720), 20000));
        QVERIFY(js->waitFor(hears(QStringLiteral("js2"), 700), 20000));
        // Two remote participants, js1 and js2; js1 joined first and so must be first in the list.
        QTRY_COMPARE_WITH_TIMEOUT(room->remoteParticipants().size(), size_t(2), 10000);
        QCOMPARE(room->remoteParticipants()[0].identity, QStringLiteral("js1")); // in the order they joined
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto them = find(room->remoteParticipants(), QStringLiteral("js2"));
                return them && !them->video.empty() && them->video[0].frames && them->video[0].frames->count() > 5;
            }(),
            15000);

        // Speaking follows the tone; a mute on either side is seen within a second.
        js2->command({{QStringLiteral("cmd"), QStringLiteral("tone")}, {QStringLiteral("hz"), 0}});
        // After js2's tone is set to 0 Hz, js1, still playing 1000 Hz, stays speaking and js2 must
        // stop speaking.
        QTRY_VERIFY_WITH_TIMEOUT(find(room->remoteParticipants(), QStringLiteral("js1"))->speaking, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!find(room->remoteParticipants(), QStringLiteral("js2"))->speaking, 5000);
        QSignalSpy changes(room.get(), &Room::changed);
        js->command({{QStringLiteral("cmd"), QStringLiteral("mute")}, {QStringLiteral("kind"), QStringLiteral("audio")}});
        // js1's audio mute must reach us within 1000 ms, and ours must reach js1 within the same
        // time.
        QTRY_VERIFY_WITH_TIMEOUT(find(room->remoteParticipants(), QStringLiteral("js1"))->audio.at(0).muted, 1000);
        QCOMPARE(QCoro::waitFor(room->setMicrophoneEnabled(false)), QString());
        QVERIFY(js->waitFor([](const QJsonObject &e) { return isEvent(e, "trackMuted", QStringLiteral("ours")); }, 1000));
        QVERIFY(room->localParticipant()->audio.at(0).muted);

        // A leave is seen by the others.
        js2->command({{QStringLiteral("cmd"), QStringLiteral("leave")}});
        // Only js1 remains after js2 leaves; our own leave must then be reported by js1.
        QTRY_COMPARE_WITH_TIMEOUT(room->remoteParticipants().size(), size_t(1), 5000);
        QCoro::waitFor(room->disconnect());
        QVERIFY(js->waitFor([](const QJsonObject &e) { return isEvent(e, "participantDisconnected", QStringLiteral("ours")); },
                            5000));
    }

    // Three tokens the server must refuse: one whose last three characters are replaced with abc
    // so the signature no longer matches, one the row calls expired, and a string that is not a
    // token at all.
    void refusedTokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("bad signature") << RoomServer::token(QStringLiteral("ours"), {}, QStringLiteral("r1")).chopped(3) + QStringLiteral("abc");
        QTest::newRow("expired") << RoomServer::token(QStringLiteral("ours"), {}, QStringLiteral("r1"), -60);
        QTest::newRow("not a token") << QStringLiteral("nonsense");
    }
    // A refused token yields an error starting with the fixed text, no local participant, and no
    // disconnected signal, since the room was never connected.
    void refusedTokens()
    {
        QFETCH(QString, token);
        RoomServer server;
        QVERIFY(server.running());
        auto room = makeRoom();
        QSignalSpy lost(room.get(), &Room::disconnected);
        const QString error = QCoro::waitFor(room->connect(server.url(), token));
        QVERIFY2(error.startsWith(QLatin1String("the room server refused the token")), qPrintable(error));
        QVERIFY(!room->localParticipant());
        QCOMPARE(lost.count(), 0);
    }

    void serverStops()
    {
        // The server pings every 2 s and gives up after 6 s, so a stopped server must be noticed
        // within that time plus 500 ms of slack.
        auto server = std::make_unique<RoomServer>(QStringList{QStringLiteral("--ping-interval"), QStringLiteral("2"),
                                                               QStringLiteral("--ping-timeout"), QStringLiteral("6")});
        auto room = makeRoom();
        join(*room, *server, QStringLiteral("ours"), false);
        QSignalSpy lost(room.get(), &Room::disconnected);
        QElapsedTimer sinceStop;
        sinceStop.start();
        server->stop();
        // Once, and within the ping time-out the server gave (6 s).
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
        QVERIFY2(sinceStop.elapsed() < 6500, qPrintable(QString::number(sinceStop.elapsed())));
        // Two more seconds with no second signal show that the loss is reported once.
        QTest::qWait(2000);
        QCOMPARE(lost.count(), 1);
        QVERIFY(!room->localParticipant());
    }

    // The server cuts our signalling for 3000 ms; after 7 s there must be no disconnected signal
    // and no report of our leaving from js1.
    void resumeAfterCut()
    {
        RoomServer server;
        auto js = server.jsClient(QStringLiteral("js1"), QStringLiteral("r1"), {QStringLiteral("--tone"), QString::number(theirTone)});
        QVERIFY(js->waitForEvent(QStringLiteral("connected"), 20000));
        auto room = makeRoom();
        join(*room, server, QStringLiteral("ours"), false);
        QVERIFY(js->waitFor(hears(QStringLiteral("ours"), ourTone), 15000));
        QSignalSpy lost(room.get(), &Room::disconnected);
        server.control("POST", QStringLiteral("/_cut?identity=ours&ms=3000"));
        QTest::qWait(7000);
        QCOMPARE(lost.count(), 0);
        QVERIFY(!js->waitFor([](const QJsonObject &e) { return isEvent(e, "participantDisconnected", QStringLiteral("ours")); }, 0));
        // Still in the room, and the signalling works again.
        QCOMPARE(QCoro::waitFor(room->setMicrophoneEnabled(false)), QString());
        QVERIFY(js->waitFor([](const QJsonObject &e) { return isEvent(e, "trackMuted", QStringLiteral("ours")); }, 3000));
        QCoro::waitFor(room->disconnect());
    }

    // A backend whose camera source names a device that does not exist: joining and the microphone
    // must still work, only the camera fails with its message, and js1 still hears us.
    void noCamera()
    {
        // The engine as a desktop without a camera has it: v4l2 and no device.
        gst::GstMediaOptions options;
        options.videoSource = QStringLiteral("v4l2src device=/dev/no-such-camera");
        gst::GstMediaBackend media(options);
        RoomServer server;
        auto js = server.jsClient(QStringLiteral("js1"), QStringLiteral("r1"), {});
        QVERIFY(js->waitForEvent(QStringLiteral("connected"), 20000));
        auto room = makeRoom(&media);
        const QString error = QCoro::waitFor(room->connect(server.url(), RoomServer::token(QStringLiteral("ours"), {}, QStringLiteral("r1"))));
        QCOMPARE(error, QString());
        QCOMPARE(QCoro::waitFor(room->setMicrophoneEnabled(true)), QString());
        const QString camera = QCoro::waitFor(room->setCameraEnabled(true));
        QVERIFY2(camera.startsWith(QLatin1String("Could not open the camera")), qPrintable(camera));
        QVERIFY(js->waitFor(hears(QStringLiteral("ours"), ourTone), 15000));
        QCoro::waitFor(room->disconnect());
    }

    // Same two-way sound check against a server started with --ice-lite; the 3 s wait before
    // clearing lets playback settle before the 1.5 s window needing at least 5 stretches of their
    // tone.
    void iceLiteServer()
    {
        RoomServer server({QStringLiteral("--ice-lite")});
        auto js = server.jsClient(QStringLiteral("js1"), QStringLiteral("r1"), {QStringLiteral("--tone"), QString::number(theirTone)});
        QVERIFY(js->waitForEvent(QStringLiteral("connected"), 20000));
        SinkRecorder played;
        QCOMPARE(played.start(), QString());
        auto room = makeRoom();
        join(*room, server, QStringLiteral("ours"), false);
        QVERIFY(js->waitFor(hears(QStringLiteral("ours"), ourTone), 15000));
        QTest::qWait(3000);
        played.clear();
        QTest::qWait(1500);
        QVERIFY(stretchesWithTone(played.heard(), theirTone) >= 5);
        QCoro::waitFor(room->disconnect());
    }
};

// No window is needed here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRoomClient)
#include "tst_roomclient.moc"
