#pragma once

#include "media/peerconnection.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

typedef struct _GstElement GstElement;

namespace tellwick::gst {

// The size and rate a video capture delivers.
struct VideoFormat
{
    int width = 640;
    int height = 480;
    int frameRate = 30;
};

// A captured track: a bin "source ! convert ! gate" with a ghost "src" pad,
// made by the backend and linked into a peer connection's pipeline when the
// track is added to it. The source is a bin of its own ("source"), so a
// camera can be swapped while the track runs; audio also passes a device
// mute ("devicemute") ahead of the track's own gate. Stopping takes the bin
// out of that pipeline and puts it into the NULL state, which closes the
// microphone or camera.
class LocalTrack final : public MediaTrack
{
public:
    // Builds and opens the capture from the source description; null with
    // `error` set when the source cannot be made or opened. `deviceId` names
    // the device it captures from (empty: the default device). Audio:
    // `processing` is a launch description of what works on the sound
    // (16-bit mono at 48 kHz) before anything else sees it; empty for none.
    static std::shared_ptr<LocalTrack> open(const QString &kind, const QString &id, const QString &source, QString *error,
                                            const QString &deviceId = {}, const QString &processing = {},
                                            VideoFormat format = VideoFormat());
    ~LocalTrack() override;

    QString kind() const override { return m_kind; }
    QString id() const override { return m_id; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    void stop() override;
    bool stopped() const override { return m_stopped; }
    std::shared_ptr<VideoFrames> frames() const override { return m_frames; }

    // The capture bin (owned by the track); null once stopped.
    GstElement *bin() const { return m_stopped ? nullptr : m_bin; }
    // True when the source is in the NULL state and in no pipeline.
    bool released() const;
    // The last measured peak level, 0..1 (audio only).
    double audioLevel() const { return m_level; }
    void setAudioLevel(double level) { m_level = level; }
    // The name of the bin's level element, whose messages carry this track's level.
    QString levelName() const { return QStringLiteral("level-") + m_id; }

    // The device captured from (as enumerateDevices names it; empty: the
    // default device).
    QString deviceId() const { return m_deviceId; }
    // Captures from another source from now on, in whatever pipeline the
    // track is in; the old source is closed. False with `error` set, and the
    // track unchanged, when the new source cannot be made or opened.
    bool swapSource(const QString &source, const QString &deviceId, QString *error);
    // Audio: silences the capture at the device (silence keeps flowing).
    void setDeviceMute(bool muted);

private:
    LocalTrack(QString kind, QString id, GstElement *bin);
    QString m_kind;
    QString m_id;
    QString m_deviceId;
    GstElement *m_bin = nullptr;
    std::shared_ptr<VideoFrames> m_frames; // video only: the preview
    bool m_enabled = true;
    bool m_stopped = false;
    double m_level = 0;
};

// Where the received audio of calls plays: the PulseAudio sink chosen for
// all calls (empty: the server's default), and the playback sinks of the
// calls running, so that a new choice moves them too. The backend chooses;
// the connections' receive branches are adopted from GStreamer's threads.
class AudioRoute
{
public:
    AudioRoute();
    ~AudioRoute();
    AudioRoute(const AudioRoute &) = delete;
    AudioRoute &operator=(const AudioRoute &) = delete;

    // Points the PulseAudio sinks of a playback branch at the chosen sink and
    // keeps them for later moves. Any thread.
    void adopt(GstElement *branch);
    // Plays to `sink` (a PulseAudio sink name) from now on, moving what is
    // playing; empty leaves the sinks where they are and new ones at the default.
    void choose(const QString &sink);
    QString chosen() const;

private:
    struct Held;
    mutable std::mutex m_mutex;
    QString m_sink;
    std::vector<std::unique_ptr<Held>> m_sinks;
};

// A received track: the decode branch behind one of webrtcbin's source
// pads. Disabling or stopping silences it; the branch goes with the
// connection's pipeline.
class RemoteTrack final : public MediaTrack
{
public:
    // `frames`: where a video branch's pictures go (null for audio).
    RemoteTrack(QString kind, QString id, GstElement *branch, std::shared_ptr<VideoFrames> frames = nullptr);
    ~RemoteTrack() override;
    QString kind() const override { return m_kind; }
    QString id() const override { return m_id; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    void stop() override;
    bool stopped() const override { return m_stopped; }
    std::shared_ptr<VideoFrames> frames() const override { return m_frames; }

private:
    void applyGate();
    QString m_kind;
    QString m_id;
    GstElement *m_branch = nullptr;
    std::shared_ptr<VideoFrames> m_frames;
    bool m_enabled = true;
    bool m_stopped = false;
};

} // namespace tellwick::gst
