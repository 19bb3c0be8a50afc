#include "media/gst/gstmediabackend.h"

#include "media/gst/gstcodecs.h"

#include "media/gst/gstdevices.h"
#include "media/gst/gsttracks.h"

#include <gst/gst.h>

#include <malloc.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <mutex>
#include <vector>

Q_LOGGING_CATEGORY(lcMedia, "tellwick.media")

namespace tellwick::gst {

namespace {

const QString testAudioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3");
const QString testVideoSource = QStringLiteral("videotestsrc is-live=true pattern=ball");
// A second test camera, so that switching cameras can be tried without any.
const QString testBarsSource = QStringLiteral("videotestsrc is-live=true pattern=smpte");
const QString testMicrophoneId = QStringLiteral("test:audiotestsrc");
const QString testCameraId = QStringLiteral("test:videotestsrc");
const QString testBarsId = QStringLiteral("test:videotestsrc-bars");

// Noise suppression, automatic gain control and the high-pass filter as
// the constraints ask, by WebRTC's own audio processing where GStreamer has
// it (webrtcdsp, in the "bad" plug-ins); without it the sound goes
// unprocessed. Echo cancellation needs the far end's sound tapped from the
// playback (a webrtcechoprobe): calls ask for it off, rooms tap their mix.
QString soundProcessing(const MediaConstraints &constraints)
{
    const bool echo = constraints.echoCancellation && !constraints.echoProbe.isEmpty();
    if (!constraints.noiseSuppression && !constraints.autoGainControl && !echo)
        return {};
    GstElementFactory *dsp = gst_element_factory_find("webrtcdsp");
    if (!dsp)
        return {};
    gst_object_unref(dsp);
    const auto onOff = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    QString description = QStringLiteral("webrtcdsp name=processing echo-cancel=%1 noise-suppression=%2 gain-control=%3 "
                                         "high-pass-filter=%4")
                              .arg(onOff(echo), onOff(constraints.noiseSuppression), onOff(constraints.autoGainControl),
                                   onOff(constraints.highPassFilter));
    if (echo)
        description += QStringLiteral(" delay-agnostic=true probe=") + constraints.echoProbe;
    return description;
}

struct DeviceWait
{
    std::coroutine_handle<> handle;
    bool done = false;
    QList<MediaDeviceInfo> devices;
    void settle(QList<MediaDeviceInfo> found)
    {
        if (done)
            return;
        done = true;
        devices = std::move(found);
        if (auto h = std::exchange(handle, {}))
            h.resume();
    }
};

struct DeviceAwaiter
{
    std::shared_ptr<DeviceWait> wait;
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { wait->handle = h; }
    QList<MediaDeviceInfo> await_resume() { return wait->devices; }
};

} // namespace

GstMediaOptions GstMediaOptions::fromEnvironment()
{
    GstMediaOptions options;
    if (qgetenv("TELLWICK_TEST_MEDIA_DEVICES") == "1") {
        options.testDevices = true;
        options.audioSource = testAudioSource;
        options.videoSource = testVideoSource;
    }
    return options;
}

GstMediaOptions GstMediaOptions::forTests()
{
    GstMediaOptions options;
    options.testDevices = true;
    options.audioSource = testAudioSource;
    options.videoSource = testVideoSource;
    options.audioSink = QStringLiteral("fakesink sync=false async=false");
    options.loopbackOnly = true;
    return options;
}

QString GstMediaBackend::initialize()
{
    static std::once_flag once;
    static QString problem;
    std::call_once(once, [] {
        GError *err = nullptr;
        if (!gst_init_check(nullptr, nullptr, &err)) {
            problem = QStringLiteral("GStreamer cannot start: ") + (err ? QString::fromUtf8(err->message) : QString());
            g_clear_error(&err);
            return;
        }
        QStringList missing;
        for (const char *name : {"webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "dtlssrtpdec", "opusenc", "opusdec",
                                 "rtpopuspay", "rtpopusdepay", "rtpdtmfsrc", "rtpdtmfmux", "rtpdtmfdepay", "capssetter", "valve",
                                 "level", "volume", "audioconvert", "audioresample", "queue", "output-selector", "funnel",
                                 "identity", "avenc_g722", "avdec_g722", "rtpg722pay", "rtpg722depay", "mulawenc", "mulawdec",
                                 "rtppcmupay", "rtppcmudepay", "alawenc", "alawdec", "rtppcmapay", "rtppcmadepay"}) {
            if (GstElementFactory *f = gst_element_factory_find(name))
                gst_object_unref(f);
            else
                missing << QString::fromLatin1(name);
        }
        if (!missing.isEmpty())
            problem = QStringLiteral("the WebRTC engine lacks GStreamer elements: ") + missing.join(QStringLiteral(", "));
    });
    return problem;
}

GstMediaBackend::GstMediaBackend(GstMediaOptions options)
    : m_options(std::move(options))
    , m_unusable(initialize())
    , m_link(UiLink::create(&m_receiver))
    , m_route(std::make_shared<AudioRoute>())
{
    if (!m_unusable.isEmpty()) {
        qCWarning(lcMedia).noquote() << m_unusable;
        return;
    }
    // Every call starts a dozen streaming threads, and glibc gives threads
    // arenas of their own (up to eight per core), each keeping what its
    // thread freed: the process grew call after call. Two arenas are
    // plenty for a call's packet rates.
    mallopt(M_ARENA_MAX, 2);
    if (m_options.warmUp) {
        // The first DTLS element of a process makes its certificate, and the
        // first of each kind loads its plug-in: together over a second on
        // the first call. Made now, off the UI thread, they cost the first
        // call nothing.
        // G.722 is not among them: its plug-in brings libavcodec,
        // libavfilter and their libraries (some 16 MB that an idle program
        // would carry); the first call loads it (createPeerConnection).
        m_warmUp = makeInBackground({"dtlsdec", "webrtcbin", "nicesrc", "srtpenc", "opusenc", "opusdec", "rtpopuspay",
                                     "rtpopusdepay", "rtpdtmfsrc", "level", "mulawenc", "alawenc"});
    }
}

QThread *GstMediaBackend::makeInBackground(std::initializer_list<const char *> elements)
{
    QThread *thread = QThread::create([names = std::vector<const char *>(elements)] {
        for (const char *name : names)
            if (GstElement *e = gst_element_factory_make(name, nullptr))
                gst_object_unref(gst_object_ref_sink(e));
    });
    thread->start(QThread::LowPriority);
    return thread;
}

QString GstMediaBackend::refusesOffer(const QString &sdp) const
{
    if (hasAudio(sdp) && !chooseAudio(sdp))
        return QStringLiteral("its audio is in no codec we speak (Opus, G.722, PCMU or PCMA)");
    return {};
}

GstMediaBackend::~GstMediaBackend()
{
    m_link->cut();
    stopMonitor();
    for (QThread *thread : {m_warmUp, m_callCodecs}) {
        if (thread) {
            thread->wait();
            delete thread;
        }
    }
}

void GstMediaBackend::waitForWarmUp()
{
    for (QThread *thread : {m_warmUp, m_callCodecs})
        if (thread)
            thread->wait();
}

QCoro::Task<StreamResult> GstMediaBackend::getUserMedia(MediaConstraints constraints)
{
    if (!m_unusable.isEmpty())
        co_return StreamResult{nullptr, m_unusable};
    if (!constraints.audio && !constraints.video)
        co_return StreamResult{nullptr, QStringLiteral("neither audio nor video was asked for")};
    auto stream = std::make_shared<MediaStream>(QStringLiteral("local-%1").arg(m_nextId++));
    if (constraints.audio) {
        QString error;
        const QString microphone = m_options.testDevices && m_options.audioSource == testAudioSource ? testMicrophoneId : QString();
        auto track = LocalTrack::open(QStringLiteral("audio"), QStringLiteral("mic-%1").arg(m_nextId++), m_options.audioSource, &error,
                                      microphone, soundProcessing(constraints));
        if (!track)
            co_return StreamResult{nullptr, QStringLiteral("Could not open the microphone: ") + error};
        // Muted at the device before any sound flows.
        track->setDeviceMute(m_micMuted);
        std::erase_if(m_microphones, [](const std::weak_ptr<LocalTrack> &w) { return w.expired(); });
        m_microphones.push_back(track);
        stream->addTrack(track);
    }
    if (constraints.video) {
        QString source = m_options.videoSource;
        QString camera = m_options.testDevices && source == testVideoSource ? testCameraId : QString();
        const QString id = constraints.sourceId;
        if (const QString chosen = cameraSource(id); !chosen.isEmpty()) {
            source = chosen;
            camera = id;
        } else if (!id.isEmpty()) {
            qCInfo(lcMedia).noquote() << "no camera" << id << "; using the default camera";
        }
        QString error;
        const VideoFormat format{constraints.minWidth, constraints.minHeight, constraints.minFrameRate};
        auto track = LocalTrack::open(QStringLiteral("video"), QStringLiteral("cam-%1").arg(m_nextId++), source, &error, camera,
                                      {}, format);
        if (!track) {
            for (const auto &t : stream->tracks())
                t->stop();
            co_return StreamResult{nullptr, QStringLiteral("Could not open the camera: ") + error};
        }
        stream->addTrack(track);
    }
    co_return StreamResult{stream, {}};
}

std::unique_ptr<PeerConnection> GstMediaBackend::createPeerConnection(const PeerOptions &options)
{
    return createGstPeerConnection(options);
}

std::unique_ptr<GstPeerConnection> GstMediaBackend::createGstPeerConnection(const PeerOptions &options)
{
    // The call's codec is known only with the answer, seconds away on most
    // calls (the far end rings) and tens of milliseconds at the least; the
    // G.722 plug-in takes about 70 ms to load, in the background.
    if (!m_callCodecs && m_unusable.isEmpty() && m_options.warmUp)
        m_callCodecs = makeInBackground({"avenc_g722", "avdec_g722"});
    PeerSettings settings;
    settings.audioSink = m_options.audioSink;
    settings.audioRoute = m_route;
    settings.loopbackOnly = m_options.loopbackOnly;
    settings.localService = options.serverOnLoopback;
    settings.unusable = m_unusable;
    settings.nativeLog = m_nativeLog;
    return std::make_unique<GstPeerConnection>(settings);
}

QCoro::Task<QList<MediaDeviceInfo>> GstMediaBackend::listDevices()
{
    // The providers talk to the sound server and open video nodes: off the
    // UI thread.
    auto wait = std::make_shared<DeviceWait>();
    UiLinkPtr link = m_link;
    GstDeviceMonitor *running = m_watch ? m_watch->monitorRef() : nullptr;
    QThread *worker = QThread::create([link, wait, running] {
        QList<MediaDeviceInfo> found = probeDevices(running);
        link->post([wait, found] { wait->settle(found); });
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    DeviceAwaiter awaiter{wait};
    QList<MediaDeviceInfo> devices = co_await awaiter;
    if (m_options.testDevices) {
        devices << MediaDeviceInfo{testMicrophoneId, QStringLiteral("audioinput"), QStringLiteral("Test tone")};
        devices << MediaDeviceInfo{testCameraId, QStringLiteral("videoinput"), QStringLiteral("Test pattern")};
        devices << MediaDeviceInfo{testBarsId, QStringLiteral("videoinput"), QStringLiteral("Test bars")};
    }
    co_return devices;
}

QCoro::Task<DeviceListResult> GstMediaBackend::enumerateDevices()
{
    if (!m_unusable.isEmpty())
        co_return DeviceListResult{false, {}, m_unusable};
    auto listing = listDevices();
    QList<MediaDeviceInfo> devices = co_await std::move(listing);
    co_return DeviceListResult{true, devices, {}};
}

QString GstMediaBackend::cameraSource(const QString &deviceId) const
{
    if (m_options.testDevices && deviceId == testCameraId)
        return testVideoSource;
    if (m_options.testDevices && deviceId == testBarsId)
        return testBarsSource;
    if (deviceId.startsWith(QLatin1String("v4l2:")))
        return QStringLiteral("v4l2src device=\"%1\"").arg(deviceId.mid(5));
    return {};
}

QCoro::Task<QString> GstMediaBackend::setMicrophoneMute(bool muted)
{
    if (!m_unusable.isEmpty())
        co_return QString(m_unusable); // a copy: QCoro moves from a non-const lvalue
    m_micMuted = muted;
    std::erase_if(m_microphones, [](const std::weak_ptr<LocalTrack> &w) { return w.expired(); });
    for (const auto &w : m_microphones)
        if (auto track = w.lock(); track && !track->stopped())
            track->setDeviceMute(muted);
    co_return QString();
}

QCoro::Task<QString> GstMediaBackend::selectAudioOutput(QString deviceId)
{
    if (!m_unusable.isEmpty())
        co_return QString(m_unusable); // a copy: QCoro moves from a non-const lvalue
    auto listing = listDevices();
    const QList<MediaDeviceInfo> devices = co_await std::move(listing);
    const bool known = std::any_of(devices.begin(), devices.end(), [&](const MediaDeviceInfo &d) {
        return d.kind == QLatin1String("audiooutput") && d.deviceId == deviceId;
    });
    if (!known)
        co_return QStringLiteral("there is no sound output \"%1\"").arg(deviceId);
    if (!deviceId.startsWith(QLatin1String("pulse:")))
        co_return QStringLiteral("the sound output \"%1\" cannot be chosen: only PulseAudio outputs can").arg(deviceId);
    const QString sinkFactory = m_options.audioSink.section(QLatin1Char(' '), 0, 0);
    if (sinkFactory != QLatin1String("pulsesink"))
        co_return QStringLiteral("calls do not play through PulseAudio here (they play to \"%1\")").arg(m_options.audioSink);
    m_route->choose(deviceId.mid(6));
    qCInfo(lcMedia).noquote() << "call audio plays on" << deviceId;
    updateMonitor();
    co_return QString();
}

QCoro::Task<QString> GstMediaBackend::switchCamera(std::shared_ptr<MediaTrack> track)
{
    if (!m_unusable.isEmpty())
        co_return QString(m_unusable); // a copy: QCoro moves from a non-const lvalue
    auto local = std::dynamic_pointer_cast<LocalTrack>(track);
    if (!local || local->kind() != QLatin1String("video"))
        co_return QStringLiteral("not a camera track of this media engine");
    if (local->stopped())
        co_return QStringLiteral("the camera track has stopped");
    auto listing = listDevices();
    const QList<MediaDeviceInfo> devices = co_await std::move(listing);
    QStringList cameras;
    for (const MediaDeviceInfo &d : devices)
        if (d.kind == QLatin1String("videoinput") && !cameraSource(d.deviceId).isEmpty())
            cameras << d.deviceId;
    if (cameras.size() < 2)
        co_return cameras.isEmpty() ? QStringLiteral("there is no camera to switch to")
                                    : QStringLiteral("there is no other camera to switch to");
    if (local->stopped())
        co_return QStringLiteral("the camera track has stopped");
    // After the one in use, wrapping; from the default camera, the first.
    const QString next = cameras.at((cameras.indexOf(local->deviceId()) + 1) % cameras.size());
    QString error;
    if (!local->swapSource(cameraSource(next), next, &error))
        co_return QStringLiteral("could not switch to the camera \"%1\": %2").arg(next, error);
    qCInfo(lcMedia).noquote() << "track" << local->id() << "captures from" << next;
    co_return QString();
}

void GstMediaBackend::watchDevices(std::function<void()> changed)
{
    m_devicesChanged = std::move(changed);
    updateMonitor();
}

void GstMediaBackend::updateMonitor()
{
    const bool wanted = m_unusable.isEmpty() && (m_devicesChanged || !m_route->chosen().isEmpty());
    if (wanted && !m_watch)
        startMonitor();
    else if (!wanted && m_watch)
        stopMonitor();
}

void GstMediaBackend::startMonitor()
{
    m_watch = std::make_unique<DeviceWatch>(m_link, [this](const QStringList &removed) { onDevicesChanged(removed); });
}

void GstMediaBackend::stopMonitor()
{
    m_watch.reset();
}

void GstMediaBackend::onDevicesChanged(const QStringList &removed)
{
    // A chosen output that went: later calls play on the default again
    // (the server has moved the running ones) instead of failing on it.
    const QString chosen = m_route->chosen();
    if (!chosen.isEmpty() && removed.contains(QStringLiteral("pulse:") + chosen)) {
        qCInfo(lcMedia).noquote() << "the chosen sound output" << chosen << "went; calls play on the default output";
        m_route->choose(QString());
        updateMonitor();
    }
    if (m_devicesChanged)
        m_devicesChanged();
}

} // namespace tellwick::gst
