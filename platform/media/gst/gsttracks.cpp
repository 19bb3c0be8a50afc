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

} // namespace

std::shared_ptr<LocalTrack> LocalTrack::open(const QString &kind, const QString &id, const QString &source, QString *error)
{
    QString description;
    if (kind == QLatin1String("audio"))
        description = QStringLiteral("%1 ! audioconvert ! audioresample ! volume name=gate ! "
                                     "level name=level-%2 interval=500000000 post-messages=true")
                          .arg(source, id);
    else
        description = QStringLiteral("%1 ! videoconvert ! videoscale ! videorate ! "
                                     "video/x-raw,width=640,height=480,framerate=30/1 ! valve name=gate")
                          .arg(source);
    GError *err = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &err);
    if (!bin) {
        if (error)
            *error = QStringLiteral("could not make the %1 source \"%2\": %3")
                         .arg(kind, source, err ? QString::fromUtf8(err->message) : QStringLiteral("unknown element"));
        g_clear_error(&err);
        return nullptr;
    }
    g_clear_error(&err); // a warning such as an unknown property
    gst_object_ref_sink(bin);
    // Opening the device (READY) tells a missing microphone or sound server
    // now, not later in the call.
    GstBus *bus = gst_bus_new();
    gst_element_set_bus(bin, bus);
    const bool opened = gst_element_set_state(bin, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    const QString reason = firstError(bus);
    gst_element_set_bus(bin, nullptr);
    gst_object_unref(bus);
    if (!opened) {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_object_unref(bin);
        if (error)
            *error = QStringLiteral("could not open the %1 source \"%2\"%3")
                         .arg(kind, source, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        return nullptr;
    }
    return std::shared_ptr<LocalTrack>(new LocalTrack(kind, id, bin));
}

LocalTrack::LocalTrack(QString kind, QString id, GstElement *bin)
    : m_kind(std::move(kind))
    , m_id(std::move(id))
    , m_bin(bin)
{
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

RemoteTrack::RemoteTrack(QString kind, QString id, GstElement *branch)
    : m_kind(std::move(kind))
    , m_id(std::move(id))
    , m_branch(branch ? GST_ELEMENT(gst_object_ref(branch)) : nullptr)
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
