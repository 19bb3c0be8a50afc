// The device side of the WebRTC engine, with real calls over loopback ICE
// under a private PulseAudio (tests/fixtures/with-pulse): the microphone
// mute at the device, choosing the sound output of calls, switching cameras
// and hearing of devices that come and go. Also what the signalling-only
// engine answers to the same operations.

#include "peercall.h"

#include "media/gst/gstmediabackend.h"
#include "media/gst/gsttracks.h"
#include "media/mediaengine.h"
#include "media/signallingonlymedia.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <QCoro/QCoroTask>

using namespace tellwick;
using namespace tellwick::gst;
using namespace tellwick::gst::testing;

namespace {

// The peak of the sound received, 0..1.
double levelIn(GstPeerConnection &pc)
{
    return statValue(pc, QStringLiteral("inbound-rtp"), QStringLiteral("audio"), QStringLiteral("audioLevel")).toDouble();
}

// pactl's answer as JSON; null when it failed.
QJsonArray pactlList(const QString &what)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"), what});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(pactl.readAllStandardOutput()).array();
}

QString pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool ours(const QJsonObject &entry)
{
    return entry.value(QStringLiteral("properties")).toObject().value(QStringLiteral("application.process.id")).toString()
           == QString::number(QCoreApplication::applicationPid());
}

// The sinks this process plays on, one entry per playing stream.
QStringList ourPlaybackSinks()
{
    QMap<int, QString> sinkNames;
    for (const QJsonValue &v : pactlList(QStringLiteral("sinks")))
        sinkNames.insert(v.toObject().value(QStringLiteral("index")).toInt(), v.toObject().value(QStringLiteral("name")).toString());
    QStringList out;
    for (const QJsonValue &v : pactlList(QStringLiteral("sink-inputs")))
        if (ours(v.toObject()))
            out << sinkNames.value(v.toObject().value(QStringLiteral("sink")).toInt(), QStringLiteral("?"));
    return out;
}

int ourPulseClients()
{
    int n = 0;
    for (const QJsonValue &v : pactlList(QStringLiteral("clients")))
        n += ours(v.toObject()) ? 1 : 0;
    return n;
}

// A second null sink, unloaded when it goes (unless already unloaded).
struct ExtraSink
{
    QString name;
    QString module;
    explicit ExtraSink(QString sinkName) : name(std::move(sinkName))
    {
        module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name});
    }
    void unload()
    {
        if (!module.isEmpty())
            pactl({QStringLiteral("unload-module"), std::exchange(module, {})});
    }
    ~ExtraSink() { unload(); }
};

bool havePulse()
{
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER");
}

GstMediaOptions options(bool pulsePlayback = false)
{
    GstMediaOptions o = GstMediaOptions::forTests();
    if (pulsePlayback)
        o.audioSink = QStringLiteral("pulsesink");
    return o;
}

QStringList cameraIds(GstMediaBackend &backend)
{
    QStringList ids;
    for (const MediaDeviceInfo &d : QCoro::waitFor(backend.enumerateDevices()).devices)
        if (d.kind == QLatin1String("videoinput"))
            ids << d.deviceId;
    return ids;
}

} // namespace

class TestMediaDevices : public QObject
{
    Q_OBJECT

    std::unique_ptr<GstMediaBackend> m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        const QString problem = GstMediaBackend::initialize();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        m_backend = std::make_unique<GstMediaBackend>(options());
        m_backend->waitForWarmUp();
    }

    void cleanupTestCase() { m_backend.reset(); }

    void microphoneMuteSendsSilence()
    {
        // The caller's engine mutes; the callee's does not.
        GstMediaBackend caller(options());
        Call call(caller, *m_backend);
        QCOMPARE(call.negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(levelIn(*call.b) > 0.05 && levelIn(*call.a) > 0.05, connectTimeoutMs);

        QCOMPARE(QCoro::waitFor(caller.setMicrophoneMute(true)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(levelIn(*call.b) < 0.01, 5000);
        // Silence is still sent, from a track that is still on.
        const quint64 before = packetsIn(*call.b);
        QTest::qWait(500);
        QVERIFY(packetsIn(*call.b) > before + 10);
        QVERIFY(call.micA->audioTracks().front()->enabled());
        QVERIFY(levelIn(*call.b) < 0.01);
        // Only the muting engine's microphone is silent.
        QVERIFY(levelIn(*call.a) > 0.05);

        // A microphone opened while muted starts silent.
        Call later(caller, *m_backend);
        QCOMPARE(later.negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*later.b) > 25, connectTimeoutMs);
        QVERIFY2(levelIn(*later.b) < 0.01, qPrintable(QString::number(levelIn(*later.b))));

        // Unmuting brings back both.
        QCOMPARE(QCoro::waitFor(caller.setMicrophoneMute(false)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(levelIn(*call.b) > 0.05 && levelIn(*later.b) > 0.05, 5000);
    }

    void audioOutputFollowsTheChoice()
    {
        if (!havePulse())
            QSKIP("no private PulseAudio (run under tests/fixtures/with-pulse)");
        ExtraSink second(QStringLiteral("tellwick_second"));
        QVERIFY(!second.module.isEmpty());
        GstMediaBackend backend(options(true));
        const auto playingOn = [](const QString &sink) {
            const QStringList sinks = ourPlaybackSinks();
            return !sinks.isEmpty() && sinks == QStringList(sinks.size(), sink);
        };

        // A running call (both ends play) moves to the chosen output.
        auto call = std::make_unique<Call>(backend, backend);
        QCOMPARE(call->negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(ourPlaybackSinks().size() == 2, connectTimeoutMs);
        QVERIFY(playingOn(QStringLiteral("tellwick_null")));
        QCOMPARE(QCoro::waitFor(backend.selectAudioOutput(QStringLiteral("pulse:tellwick_second"))), QString());
        QTRY_VERIFY_WITH_TIMEOUT(playingOn(QStringLiteral("tellwick_second")), 5000);

        // What is no output changes nothing.
        for (const QString &bad : {QStringLiteral("pulse:tellwick_gone"), QStringLiteral("pulse:tellwick_sine"), QString()}) {
            const QString error = QCoro::waitFor(backend.selectAudioOutput(bad));
            QVERIFY2(error.contains(QLatin1String("no sound output")), qPrintable(bad + QStringLiteral(": ") + error));
        }
        QTest::qWait(200);
        QVERIFY(playingOn(QStringLiteral("tellwick_second")));
        QVERIFY(packetsIn(*call->b) > 0);

        // A later call plays there from the start.
        call.reset();
        QTRY_VERIFY_WITH_TIMEOUT(ourPlaybackSinks().isEmpty(), 5000);
        call = std::make_unique<Call>(backend, backend);
        QCOMPARE(call->negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(ourPlaybackSinks().size() == 2, connectTimeoutMs);
        QVERIFY(playingOn(QStringLiteral("tellwick_second")));
        call.reset();

        // The chosen output goes: later calls play on the default one rather
        // than failing on a sink that no longer exists.
        second.unload();
        QTest::qWait(500); // the engine hears of it
        call = std::make_unique<Call>(backend, backend);
        QString failure;
        call->a->onFailure([&](const QString &reason) { failure = reason; });
        call->b->onFailure([&](const QString &reason) { failure = reason; });
        QCOMPARE(call->negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(ourPlaybackSinks().size() == 2 || !failure.isEmpty(), connectTimeoutMs);
        QCOMPARE(failure, QString());
        QVERIFY(playingOn(QStringLiteral("tellwick_null")));
    }

    void audioOutputNeedsPulsePlayback()
    {
        if (!havePulse())
            QSKIP("no private PulseAudio (run under tests/fixtures/with-pulse)");
        // Calls that play to a fakesink have no output to move.
        const QString error = QCoro::waitFor(m_backend->selectAudioOutput(QStringLiteral("pulse:tellwick_null")));
        QVERIFY2(error.contains(QLatin1String("fakesink")), qPrintable(error));
    }

    void switchCameraGoesToTheNextCamera()
    {
        Call call(*m_backend, *m_backend, true);
        QCOMPARE(call.negotiate(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.b, QStringLiteral("video")) > 10, connectTimeoutMs);

        const QStringList cameras = cameraIds(*m_backend);
        QVERIFY(cameras.contains(QStringLiteral("test:videotestsrc")) && cameras.contains(QStringLiteral("test:videotestsrc-bars")));
        const auto track = std::dynamic_pointer_cast<LocalTrack>(call.cameraA->videoTracks().front());
        QCOMPARE(track->deviceId(), QStringLiteral("test:videotestsrc"));

        // Round the whole list, back to where it started.
        for (int i = 1; i <= cameras.size(); ++i) {
            const QString expected = cameras.at((cameras.indexOf(QStringLiteral("test:videotestsrc")) + i) % cameras.size());
            const QString error = QCoro::waitFor(m_backend->switchCamera(track));
            if (expected.startsWith(QLatin1String("test:")))
                QCOMPARE(error, QString());
            else if (!error.isEmpty())
                continue; // a real camera that cannot open here; the track stays as it was
            QCOMPARE(track->deviceId(), expected);
            // The same track, still sent, and the peer still gets pictures.
            QCOMPARE(call.a->senders().size(), size_t(2));
            QVERIFY(std::find(call.a->senders().begin(), call.a->senders().end(), call.cameraA->videoTracks().front())
                    != call.a->senders().end());
            QVERIFY(track->enabled() && !track->stopped());
            const quint64 before = packetsIn(*call.b, QStringLiteral("video"));
            QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.b, QStringLiteral("video")) > before + 10, 5000);
        }
        QCOMPARE(track->deviceId(), QStringLiteral("test:videotestsrc"));
        // The audio went on meanwhile.
        const quint64 audio = packetsIn(*call.b);
        QTRY_VERIFY_WITH_TIMEOUT(packetsIn(*call.b) > audio + 10, 5000);
    }

    void switchCameraErrors_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("error");
        QTest::newRow("a microphone") << QStringLiteral("microphone") << QStringLiteral("not a camera track");
        QTest::newRow("another engine's camera") << QStringLiteral("foreign") << QStringLiteral("not a camera track");
        QTest::newRow("no track") << QStringLiteral("null") << QStringLiteral("not a camera track");
        QTest::newRow("a stopped camera") << QStringLiteral("stopped") << QStringLiteral("has stopped");
        QTest::newRow("no other camera") << QStringLiteral("alone") << QStringLiteral("camera to switch to");
    }
    void switchCameraErrors()
    {
        QFETCH(QString, track);
        QFETCH(QString, error);
        // Without the test cameras: only the machine's own, which a sandbox lacks.
        GstMediaOptions noTestCameras = options();
        noTestCameras.testDevices = false;
        noTestCameras.warmUp = false;
        noTestCameras.videoSource = QStringLiteral("videotestsrc is-live=true");
        GstMediaBackend alone(noTestCameras);
        GstMediaBackend &engine = track == QLatin1String("alone") ? alone : *m_backend;

        std::shared_ptr<MediaTrack> subject;
        std::shared_ptr<MediaStream> held;
        SignallingOnlyMedia other;
        if (track == QLatin1String("microphone")) {
            held = capture(engine);
            subject = held->audioTracks().front();
        } else if (track == QLatin1String("foreign")) {
            MediaConstraints constraints;
            constraints.video = true;
            held = QCoro::waitFor(other.getUserMedia(constraints)).stream;
            subject = held->videoTracks().front();
        } else if (track != QLatin1String("null")) {
            held = capture(engine, true);
            subject = held->videoTracks().front();
            if (track == QLatin1String("stopped"))
                subject->stop();
            else if (cameraIds(alone).size() > 1)
                QSKIP("this machine has cameras of its own");
        }
        const auto local = std::dynamic_pointer_cast<LocalTrack>(subject);
        const QString deviceBefore = local ? local->deviceId() : QString();
        const QString answer = QCoro::waitFor(engine.switchCamera(subject));
        QVERIFY2(answer.contains(error), qPrintable(answer));
        if (local)
            QCOMPARE(local->deviceId(), deviceBefore);
        if (held)
            for (const auto &t : held->tracks())
                t->stop();
    }

    void devicesChangedWhileListened()
    {
        if (!havePulse())
            QSKIP("no private PulseAudio (run under tests/fixtures/with-pulse)");
        MediaEngine engine;
        GstMediaOptions o = options();
        o.warmUp = false;
        engine.setBackend(std::make_unique<GstMediaBackend>(o));
        // Nobody listens: nothing watches the sound server.
        QCOMPARE(ourPulseClients(), 0);

        int changes = 0;
        auto listening = QObject::connect(&engine, &MediaEngine::devicesChanged, [&] { ++changes; });
        QTRY_COMPARE(ourPulseClients(), 1);
        QTest::qWait(300);
        QCOMPARE(changes, 0); // the devices already there are no change
        // Listing the devices meanwhile leaves the watch as it was.
        QVERIFY(QCoro::waitFor(engine.enumerateDevices()).ok);

        ExtraSink plugged(QStringLiteral("tellwick_plugged"));
        QTRY_VERIFY_WITH_TIMEOUT(changes > 0, 5000);
        changes = 0;
        plugged.unload();
        QTRY_VERIFY_WITH_TIMEOUT(changes > 0, 5000);

        // The last listener gone, the watch stops.
        QObject::disconnect(listening);
        QTRY_COMPARE(ourPulseClients(), 0);
        changes = 0;
        ExtraSink unheard(QStringLiteral("tellwick_unheard"));
        QTest::qWait(300);
        QCOMPARE(changes, 0);

        // Going while watching is clean.
        QObject::connect(&engine, &MediaEngine::devicesChanged, [&] { ++changes; });
        QTRY_COMPARE(ourPulseClients(), 1);
    }

    void signallingOnlyEngine()
    {
        // The stand-in engine has no sound: mute is accepted (and remembered),
        // the rest is refused with a reason, through the engine the app holds.
        MediaEngine engine;
        auto *backend = dynamic_cast<SignallingOnlyMedia *>(&engine.backend());
        QVERIFY(backend);
        QCOMPARE(QCoro::waitFor(engine.setMicrophoneMute(true)), QString());
        QVERIFY(backend->microphoneMuted());
        QCOMPARE(QCoro::waitFor(engine.setMicrophoneMute(false)), QString());
        QVERIFY(!backend->microphoneMuted());
        QVERIFY(!QCoro::waitFor(engine.selectAudioOutput(QStringLiteral("pulse:tellwick_null"))).isEmpty());
        MediaConstraints constraints;
        constraints.video = true;
        const auto stream = QCoro::waitFor(backend->getUserMedia(constraints)).stream;
        QVERIFY(!QCoro::waitFor(engine.switchCamera(stream->videoTracks().front())).isEmpty());
        // A refusal is the same every time it is asked (a co_returned member
        // must not be moved away by the first answer).
        backend->failMute(QStringLiteral("no microphone"));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(QCoro::waitFor(engine.setMicrophoneMute(true)), QStringLiteral("no microphone"));
    }
};

QTEST_GUILESS_MAIN(TestMediaDevices)
#include "tst_mediadevices.moc"
