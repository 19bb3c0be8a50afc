#include "media/gst/gsttracks.h"

#include <gst/gst.h>

namespace tellwick::gst {

namespace {

// Sets the "gate" element of a track's bin: a volume (audio, muted when
// closed: silence keeps flowing) or a valve (video, dropping frames).
void setGate(GstElement *bin, const QString &kind, bool open)
{
    if (!bin)
        return;
    GstElement *gate = gst_bin_get_by_name(GST_BIN(bin), "gate");
    if (!gate)
        return;
    if (kind == QLatin1String("audio"))
        g_object_set(gate, "mute", open ? FALSE : TRUE, nullptr);
    else
        g_object_set(gate, "drop", open ? FALSE : TRUE, nullptr);
    gst_object_unref(gate);
}

QString firstError(GstBus *bus)
{
    QString text;
    while (GstMessage *msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        if (text.isEmpty()) {
            GError *err = nullptr;
            gst_message_parse_error(msg, &err, nullptr);
            if (err)
                text = QString::fromUtf8(err->message);
            g_clear_error(&err);
        }
        gst_message_unref(msg);
    }
    return text;
}

// A source description as a bin named "source" with a ghost "src" pad
// (floating reference sunk: the caller owns it); null with `error` set.
GstElement *makeSource(const QString &kind, const QString &source, QString *error)
{
    GError *err = nullptr;
    GstElement *bin = gst_parse_bin_from_description(source.toUtf8().constData(), TRUE, &err);
    if (!bin) {
        *error = QStringLiteral("could not make the %1 source \"%2\": %3")
                     .arg(kind, source, err ? QString::fromUtf8(err->message) : QStringLiteral("unknown element"));
        g_clear_error(&err);
        return nullptr;
    }
    g_clear_error(&err); // a warning such as an unknown property
    gst_object_ref_sink(bin);
    gst_object_set_name(GST_OBJECT(bin), "source");
    return bin;
}

// Adds a source bin to a capture bin and links it to "head".
bool attachSource(GstElement *bin, GstElement *source)
{
    GstElement *head = gst_bin_get_by_name(GST_BIN(bin), "head");
    if (!head)
        return false;
    gst_element_set_bus(source, nullptr);
    gst_bin_add(GST_BIN(bin), source);
    const bool linked = gst_element_link_pads(source, "src", head, "sink");
    gst_object_unref(head);
    if (!linked)
        gst_bin_remove(GST_BIN(bin), source);
    return linked;
}

// Opening the device (READY, on a bus of its own while in no pipeline)
// tells a missing microphone, camera or sound server now, not later in the
// call; false with `error` set.
bool openAlone(GstElement *element, const QString &kind, const QString &source, QString *error)
{
    GstBus *bus = gst_bus_new();
    gst_element_set_bus(element, bus);
    const bool opened = gst_element_set_state(element, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    const QString reason = firstError(bus);
    gst_element_set_bus(element, nullptr);
    gst_object_unref(bus);
    if (opened)
        return true;
    const QString detail = reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')';
    if (source.startsWith(QLatin1String("pulsesrc")))
        // What a computer without a running sound server says: name that, not the element.
        *error = QStringLiteral("no sound server answers (PulseAudio or PipeWire)") + detail;
    else
        *error = QStringLiteral("could not open the %1 source \"%2\"%3")
                     .arg(kind, source, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    return false;
}

} // namespace

std::shared_ptr<LocalTrack> LocalTrack::open(const QString &kind, const QString &id, const QString &source, QString *error,
                                             const QString &deviceId, const QString &processing, VideoFormat format)
{
    // What follows the source; its first element is "head".
    QString description;
    if (kind == QLatin1String("audio"))
        // 16-bit mono at Opus's own rate, what the encoder takes: the
        // source delivers it (a sound server converts for itself), and no
        // element after the capture converts anything.
        description = QStringLiteral("audioconvert name=head ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! %2"
                                     "volume name=devicemute ! volume name=gate ! "
                                     "level name=level-%1 interval=500000000 post-messages=true")
                          .arg(id, processing.isEmpty() ? QString() : processing + QStringLiteral(" ! "));
    else
        description = QStringLiteral("videoconvert name=head ! videoscale ! videorate ! "
                                     "video/x-raw,width=%1,height=%2,framerate=%3/1 ! valve name=gate")
                          .arg(format.width)
                          .arg(format.height)
                          .arg(format.frameRate);
    GError *err = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), FALSE, &err);
    g_clear_error(&err);
    if (!bin) {
        if (error)
            *error = QStringLiteral("could not make the %1 capture").arg(kind);
        return nullptr;
    }
    gst_object_ref_sink(bin);
    if (GstPad *out = gst_bin_find_unlinked_pad(GST_BIN(bin), GST_PAD_SRC)) {
        gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
        gst_object_unref(out);
    }
    QString reason;
    GstElement *sourceBin = makeSource(kind, source, &reason);
    if (!sourceBin || !attachSource(bin, sourceBin) || !openAlone(bin, kind, source, &reason)) {
        if (sourceBin)
            gst_object_unref(sourceBin);
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_object_unref(bin);
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("could not link the %1 source \"%2\"").arg(kind, source) : reason;
        return nullptr;
    }
    gst_object_unref(sourceBin); // the bin holds it
    auto track = std::shared_ptr<LocalTrack>(new LocalTrack(kind, id, bin));
    track->m_deviceId = deviceId;
    return track;
}

bool LocalTrack::swapSource(const QString &source, const QString &deviceId, QString *error)
{
    if (m_stopped) {
        if (error)
            *error = QStringLiteral("the track has stopped");
        return false;
    }
    QString reason;
    GstElement *fresh = makeSource(m_kind, source, &reason);
    // Opened on its own first: a source that cannot open leaves the track as it was.
    if (!fresh || !openAlone(fresh, m_kind, source, &reason)) {
        if (fresh) {
            gst_element_set_state(fresh, GST_STATE_NULL);
            gst_object_unref(fresh);
        }
        if (error)
            *error = reason;
        return false;
    }
    GstElement *old = gst_bin_get_by_name(GST_BIN(m_bin), "source");
    GstElement *head = gst_bin_get_by_name(GST_BIN(m_bin), "head");
    if (old) {
        // Stopping a live source joins its streaming thread; then nothing
        // more comes from it.
        gst_element_set_locked_state(old, TRUE);
        gst_element_set_state(old, GST_STATE_NULL);
        gst_element_unlink(old, head);
        gst_bin_remove(GST_BIN(m_bin), old);
        gst_object_unref(old);
    }
    if (head)
        gst_object_unref(head);
    if (!attachSource(m_bin, fresh)) {
        gst_element_set_state(fresh, GST_STATE_NULL);
        gst_object_unref(fresh);
        if (error)
            *error = QStringLiteral("could not link the %1 source \"%2\"").arg(m_kind, source);
        return false;
    }
    gst_element_sync_state_with_parent(fresh);
    gst_object_unref(fresh); // the bin holds it
    m_deviceId = deviceId;
    return true;
}

void LocalTrack::setDeviceMute(bool muted)
{
    if (m_kind != QLatin1String("audio"))
        return;
    if (GstElement *mute = gst_bin_get_by_name(GST_BIN(m_bin), "devicemute")) {
        // Only a change: setting the volume element, even to the same value,
        // makes the capture renegotiate, and a renegotiation under way while
        // a call is torn down can hold its threads up.
        gboolean now = FALSE;
        g_object_get(mute, "mute", &now, nullptr);
        if (bool(now) != muted)
            g_object_set(mute, "mute", muted ? TRUE : FALSE, nullptr);
        gst_object_unref(mute);
    }
}

LocalTrack::LocalTrack(QString kind, QString id, GstElement *bin)
    : m_kind(std::move(kind))
    , m_id(std::move(id))
    , m_bin(bin)
{
    if (m_kind == QLatin1String("video"))
        m_frames = std::make_shared<VideoFrames>();
}

LocalTrack::~LocalTrack()
{
    stop();
    gst_object_unref(m_bin);
}

void LocalTrack::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!m_stopped)
        setGate(m_bin, m_kind, enabled);
}

void LocalTrack::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_level = 0;
    GstObject *parent = gst_object_get_parent(GST_OBJECT(m_bin));
    // Out of the pipeline's state changes first, then closed.
    gst_element_set_locked_state(m_bin, TRUE);
    gst_element_set_state(m_bin, GST_STATE_NULL);
    if (parent) {
        if (GstPad *src = gst_element_get_static_pad(m_bin, "src")) {
            if (GstPad *peer = gst_pad_get_peer(src)) {
                gst_pad_unlink(src, peer);
                gst_object_unref(peer);
            }
            gst_object_unref(src);
        }
        gst_bin_remove(GST_BIN(parent), m_bin);
        gst_object_unref(parent);
    }
}

bool LocalTrack::released() const
{
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(m_bin, &state, nullptr, 0);
    GstObject *parent = gst_object_get_parent(GST_OBJECT(m_bin));
    if (parent)
        gst_object_unref(parent);
    return state == GST_STATE_NULL && !parent;
}

struct AudioRoute::Held
{
    GWeakRef sink;
    explicit Held(GstElement *element) { g_weak_ref_init(&sink, element); }
    ~Held() { g_weak_ref_clear(&sink); }
};

AudioRoute::AudioRoute() = default;
AudioRoute::~AudioRoute() = default;

void AudioRoute::adopt(GstElement *branch)
{
    if (!branch)
        return;
    std::vector<GstElement *> found;
    const auto isPulse = [](GstElement *e) {
        GstElementFactory *factory = gst_element_get_factory(e);
        return factory && g_strcmp0(GST_OBJECT_NAME(factory), "pulsesink") == 0;
    };
    if (GST_IS_BIN(branch)) {
        GstIterator *it = gst_bin_iterate_recurse(GST_BIN(branch));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto *e = GST_ELEMENT(g_value_get_object(&item));
            if (isPulse(e))
                found.push_back(GST_ELEMENT(gst_object_ref(e)));
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    } else if (isPulse(branch)) {
        found.push_back(GST_ELEMENT(gst_object_ref(branch)));
    }
    std::lock_guard lock(m_mutex);
    std::erase_if(m_sinks, [](const std::unique_ptr<Held> &h) {
        GObject *alive = static_cast<GObject *>(g_weak_ref_get(&h->sink));
        if (alive)
            g_object_unref(alive);
        return !alive;
    });
    for (GstElement *e : found) {
        if (!m_sink.isEmpty())
            g_object_set(e, "device", m_sink.toUtf8().constData(), nullptr);
        m_sinks.push_back(std::make_unique<Held>(e));
        gst_object_unref(e);
    }
}

void AudioRoute::choose(const QString &sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = sink;
    if (sink.isEmpty())
        return;
    // pulsesink moves its running stream when its device changes.
    for (const auto &h : m_sinks) {
        if (auto *e = static_cast<GstElement *>(g_weak_ref_get(&h->sink))) {
            g_object_set(e, "device", sink.toUtf8().constData(), nullptr);
            gst_object_unref(e);
        }
    }
}

QString AudioRoute::chosen() const
{
    std::lock_guard lock(m_mutex);
    return m_sink;
}

RemoteTrack::RemoteTrack(QString kind, QString id, GstElement *branch, std::shared_ptr<VideoFrames> frames)
    : m_kind(std::move(kind))
    , m_id(std::move(id))
    , m_branch(branch ? GST_ELEMENT(gst_object_ref(branch)) : nullptr)
    , m_frames(std::move(frames))
{
}

RemoteTrack::~RemoteTrack()
{
    if (m_branch)
        gst_object_unref(m_branch);
}

void RemoteTrack::setEnabled(bool enabled)
{
    m_enabled = enabled;
    applyGate();
}

void RemoteTrack::stop()
{
    m_stopped = true;
    applyGate();
}

void RemoteTrack::applyGate()
{
    setGate(m_branch, m_kind, m_enabled && !m_stopped);
}

} // namespace tellwick::gst
