#pragma once

#include "media/gst/gstpeerconnection.h"
#include "media/gst/uithread.h"
#include "media/peerconnection.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <initializer_list>
#include <memory>
#include <vector>

namespace tellwick::gst {

class DeviceWatch;
class LocalTrack;

// What the backend captures from and plays to.
struct GstMediaOptions
{
    // Element descriptions of the default sources and the playback sink.
    // The sound server's segments are 20 ms, an Opus frame, instead of 10:
    // half the wake-ups and pushes of the capture and playback threads.
    QString audioSource = QStringLiteral("pulsesrc latency-time=20000");
    QString videoSource = QStringLiteral("v4l2src");
    QString audioSink = QStringLiteral("pulsesink latency-time=20000");
    // audiotestsrc and videotestsrc listed as devices (and used as the
    // default sources).
    bool testDevices = false;
    // ICE on 127.0.0.1 over UDP only.
    bool loopbackOnly = false;
    // Make the process's DTLS certificate at start-up, off the UI thread.
    bool warmUp = true;

    // The defaults, with the test devices when TELLWICK_TEST_MEDIA_DEVICES=1.
    static GstMediaOptions fromEnvironment();
    // Test sources and a silent sink: no device or sound server needed.
    static GstMediaOptions forTests();
};

// The WebRTC media engine on GStreamer's webrtcbin: captures, peer
// connections and the device list.
class GstMediaBackend final : public MediaBackend
{
public:
    explicit GstMediaBackend(GstMediaOptions options = GstMediaOptions::fromEnvironment());
    ~GstMediaBackend() override;

    // Initialises GStreamer once; empty, or why the engine cannot run
    // (GStreamer or one of the elements it needs is missing).
    static QString initialize();

    QCoro::Task<StreamResult> getUserMedia(MediaConstraints constraints) override;
    std::unique_ptr<PeerConnection> createPeerConnection(const PeerOptions &options) override;
    QString refusesOffer(const QString &sdp) const override;
    QCoro::Task<DeviceListResult> enumerateDevices() override;
    QCoro::Task<QString> setMicrophoneMute(bool muted) override;
    // Only PulseAudio outputs can be chosen, and only while calls play
    // through pulsesink.
    QCoro::Task<QString> selectAudioOutput(QString deviceId) override;
    QCoro::Task<QString> switchCamera(std::shared_ptr<MediaTrack> track) override;
    // Watches with GstDeviceMonitor while someone listens.
    void watchDevices(std::function<void()> changed) override;

    // The same connection with its engine-specific face.
    std::unique_ptr<GstPeerConnection> createGstPeerConnection(const PeerOptions &options = {});
    // Blocks until the start-up certificate exists and the plug-ins loaded
    // in the background are in (tests and benchmarks).
    void waitForWarmUp();
    // The engine's own diagnostics (ICE states, media warnings, failures of
    // connections made from now on), e.g. into MediaEngine::emitNativeLog.
    void setNativeLog(std::function<void(const NativeLogEvent &)> sink) { m_nativeLog = std::move(sink); }
    const GstMediaOptions &options() const { return m_options; }

private:
    // Makes and drops one of each element on a low-priority thread, which
    // loads their plug-ins (and DTLS's certificate).
    static QThread *makeInBackground(std::initializer_list<const char *> elements);
    // The device list with the test devices, off the UI thread.
    QCoro::Task<QList<MediaDeviceInfo>> listDevices();
    // The source description that opens a camera id; empty when none does.
    QString cameraSource(const QString &deviceId) const;
    // The monitor runs while someone listens or an output is chosen (so
    // that a chosen output that goes is forgotten).
    void updateMonitor();
    void startMonitor();
    void stopMonitor();
    void onDevicesChanged(const QStringList &removed);

    GstMediaOptions m_options;
    QString m_unusable;
    QObject m_receiver;
    UiLinkPtr m_link;
    QThread *m_warmUp = nullptr;
    QThread *m_callCodecs = nullptr; // G.722's plug-in, loaded when the first call starts
    std::function<void(const NativeLogEvent &)> m_nativeLog;
    int m_nextId = 1;

    bool m_micMuted = false;
    std::vector<std::weak_ptr<LocalTrack>> m_microphones; // every audio capture made
    std::shared_ptr<AudioRoute> m_route;
    std::function<void()> m_devicesChanged;
    std::unique_ptr<DeviceWatch> m_watch; // set while the monitor runs
};

} // namespace tellwick::gst
