/*
 * Holds one call's video state for the call screen: whether the call has video, whether our camera
 * is muted, the two surfaces with the streams they show, and the statistics sampler. Each setter
 * that changes what the screen reads emits changed. setCameraOff and setVideo emit it only on a
 * real change. The statistics object exists only after useStatistics, and until then
 * startStatistics, stopStatistics and cancelTimers do nothing. resetCallFlags clears the two flags
 * when a call ends, but leaves the surfaces and streams for clearSurfaces.
 */
#pragma once

#include "call/callstatistics.h"
#include "core/scheduler.h"
#include "media/mediaengine.h"
#include "media/peerconnection.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tellwick {

// Video in calls: the two surfaces, the camera state, the peer's upgrade
// consent and the call statistics.
class CallVideo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(bool video READ video NOTIFY changed)
    Q_PROPERTY(bool cameraOff READ cameraOff NOTIFY changed)
    // The surfaces the call screen draws: the far end's video and our camera.
    Q_PROPERTY(QObject *remoteSurface READ remoteSurface CONSTANT)
    Q_PROPERTY(QObject *localSurface READ localSurface CONSTANT)
public:
    explicit CallVideo(QObject *parent = nullptr) : QObject(parent) {}

    bool video() const { return m_video; }
    bool cameraOff() const { return m_cameraOff; }
    VideoSurface &remoteRenderer() { return m_remoteRenderer; }
    VideoSurface &localRenderer() { return m_localRenderer; }
    QObject *remoteSurface() { return &m_remoteRenderer; }
    QObject *localSurface() { return &m_localRenderer; }
    // An equal value returns early, so repeating the current state emits no changed.
    void setCameraOff(bool off)
    {
        if (off == m_cameraOff)
            return;
        m_cameraOff = off;
        Q_EMIT changed();
    }
    void setVideo(bool video)
    {
        if (video == m_video)
            return;
        m_video = video;
        Q_EMIT changed();
    }
    // The streams the two surfaces show; null for none.
    const std::shared_ptr<MediaStream> &remoteStream() const { return m_remoteStream; }
    const std::shared_ptr<MediaStream> &localStream() const { return m_localStream; }
    // The stream is stored before the renderer gets it, so remoteStream() already returns the new
    // stream when changed is emitted. Passing null stores null.
    void showRemote(std::shared_ptr<MediaStream> stream)
    {
        m_remoteStream = std::move(stream);
        m_remoteRenderer.show(m_remoteStream);
        Q_EMIT changed();
    }
    void showLocal(std::shared_ptr<MediaStream> stream)
    {
        m_localStream = std::move(stream);
        m_localRenderer.show(m_localStream);
        Q_EMIT changed();
    }
    // Drops both streams and blanks both renderers in one step, emitting changed once even if
    // nothing was shown.
    void clearSurfaces()
    {
        m_remoteStream.reset();
        m_localStream.reset();
        m_remoteRenderer.showNothing();
        m_localRenderer.showNothing();
        Q_EMIT changed();
    }
    // The call's statistics in the log, sampled from the call `call` gives.
    void useStatistics(Scheduler &clock, LogWriter log, MountedCheck mounted, CallStatistics::CallSource call)
    {
        // Each call destroys any previous statistics object and makes a new one. The lambda reads
        // m_video when it is called, not when it is created. The object is owned here, so the
        // captured this outlives it.
        m_stats = std::make_unique<CallStatistics>(clock, std::move(log), std::move(mounted), std::move(call),
                                                   [this] { return m_video; });
    }
    void startStatistics()
    {
        // Guarded because m_stats stays null until useStatistics has run.
        if (m_stats)
            m_stats->start();
    }
    void stopStatistics()
    {
        if (m_stats)
            m_stats->stop();
    }
    CallStatistics *statistics() const { return m_stats.get(); }
    // What a call leaves behind when it ends.
    void resetCallFlags()
    {
        // Unlike the setters, this emits changed even when both flags were already false.
        m_video = false;
        m_cameraOff = false;
        Q_EMIT changed();
    }

    void prepareSurfaces()
    {
        m_remoteRenderer.prepare();
        m_localRenderer.prepare();
    }
    void releaseSurfaces()
    {
        m_remoteRenderer.release();
        m_localRenderer.release();
    }
    // Stops the statistics sampler but keeps the object, so a later startStatistics can run it
    // again.
    void cancelTimers() { stopStatistics(); }

Q_SIGNALS:
    void changed();

private:
    bool m_video = false;
    bool m_cameraOff = false;
    VideoSurface m_remoteRenderer;
    VideoSurface m_localRenderer;
    std::shared_ptr<MediaStream> m_remoteStream;
    std::shared_ptr<MediaStream> m_localStream;
    std::unique_ptr<CallStatistics> m_stats;
};

} // namespace tellwick
