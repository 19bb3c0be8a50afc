#include "media/gst/gstdevices.h"

#include <gst/gst.h>

#include <QLoggingCategory>

#include <atomic>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace tellwick::gst {

namespace {

// A monitor of the kinds of devices a call uses (not yet started).
GstDeviceMonitor *newMonitor()
{
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    for (const char *classes : {"Audio/Source", "Audio/Sink", "Video/Source"})
        gst_device_monitor_add_filter(monitor, classes, nullptr);
    return monitor;
}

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

// "audioinput", "audiooutput", "videoinput", or empty for other devices.
QString kindOf(GstDevice *device)
{
    if (gst_device_has_classes(device, "Audio/Source"))
        return QStringLiteral("audioinput");
    if (gst_device_has_classes(device, "Audio/Sink"))
        return QStringLiteral("audiooutput");
    if (gst_device_has_classes(device, "Video/Source"))
        return QStringLiteral("videoinput");
    return {};
}

} // namespace

QList<MediaDeviceInfo> probeDevices(GstDeviceMonitor *running)
{
    QList<MediaDeviceInfo> out;
    GstDeviceMonitor *monitor = running;
    bool started = false;
    if (!monitor) {
        monitor = newMonitor();
        // Without a sound server or camera the providers find nothing: not an error.
        started = gst_device_monitor_start(monitor);
    }
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *l = devices; l; l = l->next) {
        GstDevice *device = GST_DEVICE(l->data);
        MediaDeviceInfo info;
        info.kind = kindOf(device);
        if (info.kind.isEmpty())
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

// What the monitor's bus handler and the work it posts share with the watch.
struct DeviceWatch::Shared
{
    UiLinkPtr link;
    Changed changed; // used only on the link's thread; cleared when the watch goes
    GstDeviceMonitor *monitor = nullptr;
    std::atomic<bool> started{false}; // what providers list while starting is no change
    std::mutex mutex;
    bool pending = false;
    QStringList removed; // ids of devices gone since the last report

    // A sync handler that drops a message owns it (and the message holds
    // its source).
    static GstBusSyncReply onMessage(GstBus *, GstMessage *message, gpointer data)
    {
        take(message, *static_cast<std::shared_ptr<Shared> *>(data));
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    static void take(GstMessage *message, const std::shared_ptr<Shared> &shared)
    {
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_DEVICE_ADDED && type != GST_MESSAGE_DEVICE_REMOVED && type != GST_MESSAGE_DEVICE_CHANGED)
            return;
        if (!shared->started)
            return;
        GstDevice *device = nullptr;
        if (type == GST_MESSAGE_DEVICE_ADDED)
            gst_message_parse_device_added(message, &device);
        else if (type == GST_MESSAGE_DEVICE_REMOVED)
            gst_message_parse_device_removed(message, &device);
        else
            gst_message_parse_device_changed(message, &device, nullptr);
        if (!device)
            return;
        const bool known = !kindOf(device).isEmpty();
        const QString id = deviceId(device);
        gst_object_unref(device);
        if (!known)
            return;
        std::lock_guard lock(shared->mutex);
        if (type == GST_MESSAGE_DEVICE_REMOVED)
            shared->removed << id;
        if (!std::exchange(shared->pending, true)) {
            shared->link->post([shared] {
                QStringList removed;
                {
                    std::lock_guard lock(shared->mutex);
                    shared->pending = false;
                    removed = std::exchange(shared->removed, {});
                }
                // A copy: the handler may end the watch, which clears it.
                if (const Changed changed = shared->changed)
                    changed(removed);
            });
        }
    }
    static void drop(gpointer data) { delete static_cast<std::shared_ptr<Shared> *>(data); }
};

DeviceWatch::DeviceWatch(UiLinkPtr link, Changed changed)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->link = std::move(link);
    m_shared->changed = std::move(changed);
    m_shared->monitor = newMonitor();
    GstBus *bus = gst_device_monitor_get_bus(m_shared->monitor);
    gst_bus_set_sync_handler(bus, &Shared::onMessage, new std::shared_ptr<Shared>(m_shared), &Shared::drop);
    gst_object_unref(bus);
    // Without a sound server or camera the providers find nothing to watch:
    // not an error, nothing will change.
    if (!gst_device_monitor_start(m_shared->monitor))
        qCInfo(lcMedia).noquote() << "no device provider to watch";
    m_shared->started = true;
}

DeviceWatch::~DeviceWatch()
{
    m_shared->started = false;
    m_shared->changed = nullptr;
    gst_device_monitor_stop(m_shared->monitor);
    GstBus *bus = gst_device_monitor_get_bus(m_shared->monitor);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_shared->monitor);
    m_shared->monitor = nullptr;
}

GstDeviceMonitor *DeviceWatch::monitorRef() const
{
    return GST_DEVICE_MONITOR(gst_object_ref(m_shared->monitor));
}

} // namespace tellwick::gst
