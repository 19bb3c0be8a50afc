#pragma once

#include "media/gst/uithread.h"
#include "media/peerconnection.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

typedef struct _GstDeviceMonitor GstDeviceMonitor;

namespace tellwick::gst {

// The microphones, sound outputs and cameras GStreamer's device providers
// know, with ids "<provider>:<the name the provider opens it by>"
// ("pulse:alsa_input.usb-…", "v4l2:/dev/video0").

// The devices `running` knows (a started monitor; its reference is taken
// over); without one, those a monitor of its own finds. Providers are shared
// by the whole process: starting and stopping another monitor while one
// watches costs the watching one its hot-plug messages. It talks to the
// sound server and opens video nodes: call it off the UI thread.
QList<MediaDeviceInfo> probeDevices(GstDeviceMonitor *running);

// A device monitor running from construction to destruction. Providers post
// from their own threads; what comes together (a sink and its monitor
// source) reaches `changed` once, through `link`, with the ids of the
// devices gone since the last report.
class DeviceWatch
{
public:
    using Changed = std::function<void(const QStringList &removed)>;

    DeviceWatch(UiLinkPtr link, Changed changed);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch &) = delete;
    DeviceWatch &operator=(const DeviceWatch &) = delete;

    // The running monitor, with a reference of its own (for probeDevices).
    GstDeviceMonitor *monitorRef() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tellwick::gst
