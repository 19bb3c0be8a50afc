#include "media/gst/gstmediabackend.h"

#include "media/gst/gsttracks.h"

#include <gst/gst.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <coroutine>
#include <mutex>

Q_LOGGING_CATEGORY(lcMedia, "tellwick.media")

namespace tellwick::gst {

namespace {

const QString testAudioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3");
const QString testVideoSource = QStringLiteral("videotestsrc is-live=true pattern=ball");

// "GstPulseDevice" -> "pulse"
QString providerOf(GstDevice *device)
{
    QString name = QString::fromUtf8(G_OBJECT_TYPE_NAME(device));
    if (name.startsWith(QLatin1String("Gst")))
        name = name.mid(3);
    if (name.endsWith(QLatin1String("Device")))
        name.chop(6);
    return name.toLower();
}

// A device's id: the provider and the name the provider opens it by.
QString deviceId(GstDevice *device)
{
    QString key;
    for (const char *property : {"internal-name", "device-path"}) {
        if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), property))
            continue;
        gchar *value = nullptr;
        g_object_get(device, property, &value, nullptr);
        key = QString::fromUtf8(value);
        g_free(value);
        if (!key.isEmpty())
            break;
    }
    if (key.isEmpty()) {
        if (GstStructure *props = gst_device_get_properties(device)) {
            for (const char *field : {"device.path", "object.path", "node.name"})
                if (const char *value = gst_structure_get_string(props, field); value && !key.size())
                    key = QString::fromUtf8(value);
            gst_structure_free(props);
        }
    }
    if (key.isEmpty()) {
        gchar *name = gst_device_get_display_name(device);
        key = QString::fromUtf8(name);
        g_free(name);
    }
    return providerOf(device) + QLatin1Char(':') + key;
}

QList<MediaDeviceInfo> listDevices()
{
    QList<MediaDeviceInfo> out;
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    // Without a sound server or camera the providers find nothing: not an error.
    const bool started = gst_device_monitor_start(monitor);
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *l = devices; l; l = l->next) {
        GstDevice *device = GST_DEVICE(l->data);
        MediaDeviceInfo info;
        if (gst_device_has_classes(device, "Audio/Source"))
            info.kind = QStringLiteral("audioinput");
        else if (gst_device_has_classes(device, "Audio/Sink"))
            info.kind = QStringLiteral("audiooutput");
        else if (gst_device_has_classes(device, "Video/Source"))
            info.kind = QStringLiteral("videoinput");
        else
            continue;
        gchar *label = gst_device_get_display_name(device);
        info.label = QString::fromUtf8(label);
        g_free(label);
        info.deviceId = deviceId(device);
        out << info;
    }
    g_list_free_full(devices, gst_object_unref);
    if (started)
        gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    return out;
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
                                 "level", "volume", "audioconvert", "audioresample", "queue"}) {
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
{
    if (!m_unusable.isEmpty()) {
        qCWarning(lcMedia).noquote() << m_unusable;
        return;
    }
    if (m_options.warmUp) {
        // The first DTLS element of a process makes its certificate, and the
        // first of each kind loads its plug-in: together over a second on
        // the first call. Made now, off the UI thread, they cost the first
        // call nothing.
        m_warmUp = QThread::create([] {
            for (const char *name : {"dtlsdec", "webrtcbin", "nicesrc", "srtpenc", "opusenc", "opusdec", "rtpopuspay",
                                     "rtpopusdepay", "rtpdtmfsrc", "level"})
                if (GstElement *e = gst_element_factory_make(name, nullptr))
                    gst_object_unref(gst_object_ref_sink(e));
        });
        m_warmUp->start(QThread::LowPriority);
    }
}

GstMediaBackend::~GstMediaBackend()
{
    m_link->cut();
    if (m_warmUp) {
        m_warmUp->wait();
        delete m_warmUp;
    }
}

void GstMediaBackend::waitForWarmUp()
{
    if (m_warmUp)
        m_warmUp->wait();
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
        auto track = LocalTrack::open(QStringLiteral("audio"), QStringLiteral("mic-%1").arg(m_nextId++), m_options.audioSource, &error);
        if (!track)
            co_return StreamResult{nullptr, QStringLiteral("Could not open the microphone: ") + error};
        stream->addTrack(track);
    }
    if (constraints.video) {
        QString source = m_options.videoSource;
        const QString id = constraints.sourceId;
        if (id == QLatin1String("test:videotestsrc") && m_options.testDevices)
            source = testVideoSource;
        else if (id.startsWith(QLatin1String("v4l2:")))
            source = QStringLiteral("v4l2src device=\"%1\"").arg(id.mid(5));
        else if (!id.isEmpty())
            qCInfo(lcMedia).noquote() << "no camera" << id << "; using the default camera";
        QString error;
        auto track = LocalTrack::open(QStringLiteral("video"), QStringLiteral("cam-%1").arg(m_nextId++), source, &error);
        if (!track) {
            for (const auto &t : stream->tracks())
                t->stop();
            co_return StreamResult{nullptr, QStringLiteral("Could not open the camera: ") + error};
        }
        stream->addTrack(track);
    }
    co_return StreamResult{stream, {}};
}

std::unique_ptr<PeerConnection> GstMediaBackend::createPeerConnection()
{
    return createGstPeerConnection();
}

std::unique_ptr<GstPeerConnection> GstMediaBackend::createGstPeerConnection()
{
    PeerSettings settings;
    settings.audioSink = m_options.audioSink;
    settings.loopbackOnly = m_options.loopbackOnly;
    settings.unusable = m_unusable;
    settings.nativeLog = m_nativeLog;
    return std::make_unique<GstPeerConnection>(settings);
}

QCoro::Task<DeviceListResult> GstMediaBackend::enumerateDevices()
{
    if (!m_unusable.isEmpty())
        co_return DeviceListResult{false, {}, m_unusable};
    // The providers talk to the sound server and open video nodes: off the
    // UI thread.
    auto wait = std::make_shared<DeviceWait>();
    UiLinkPtr link = m_link;
    QThread *worker = QThread::create([link, wait] {
        QList<MediaDeviceInfo> found = listDevices();
        link->post([wait, found] { wait->settle(found); });
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    DeviceAwaiter awaiter{wait};
    QList<MediaDeviceInfo> devices = co_await awaiter;
    if (m_options.testDevices) {
        devices << MediaDeviceInfo{QStringLiteral("test:audiotestsrc"), QStringLiteral("audioinput"), QStringLiteral("Test tone")};
        devices << MediaDeviceInfo{QStringLiteral("test:videotestsrc"), QStringLiteral("videoinput"), QStringLiteral("Test pattern")};
    }
    co_return DeviceListResult{true, devices, {}};
}

} // namespace tellwick::gst
