#pragma once

#include "media/gst/gstpeerconnection.h"
#include "media/gst/uithread.h"
#include "media/peerconnection.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

namespace tellwick::gst {

// What the backend captures from and plays to.
struct GstMediaOptions
{
    // Element descriptions of the default sources and the playback sink.
    QString audioSource = QStringLiteral("pulsesrc");
    QString videoSource = QStringLiteral("v4l2src");
    QString audioSink = QStringLiteral("pulsesink");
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
    std::unique_ptr<PeerConnection> createPeerConnection() override;
    QCoro::Task<DeviceListResult> enumerateDevices() override;

    // The same connection with its engine-specific face.
    std::unique_ptr<GstPeerConnection> createGstPeerConnection();
    // Blocks until the start-up certificate exists (tests and benchmarks).
    void waitForWarmUp();
    // The engine's own diagnostics (ICE states, media warnings, failures of
    // connections made from now on), e.g. into MediaEngine::emitNativeLog.
    void setNativeLog(std::function<void(const NativeLogEvent &)> sink) { m_nativeLog = std::move(sink); }
    const GstMediaOptions &options() const { return m_options; }

private:
    GstMediaOptions m_options;
    QString m_unusable;
    QObject m_receiver;
    UiLinkPtr m_link;
    QThread *m_warmUp = nullptr;
    std::function<void(const NativeLogEvent &)> m_nativeLog;
    int m_nextId = 1;
};

} // namespace tellwick::gst
