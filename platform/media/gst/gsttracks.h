#pragma once

#include "media/peerconnection.h"

#include <QString>

typedef struct _GstElement GstElement;

namespace tellwick::gst {

// A captured track: a bin "source ! convert ! gate" with a ghost "src" pad,
// made by the backend and linked into a peer connection's pipeline when the
// track is added to it. Stopping takes the bin out of that pipeline and puts
// it into the NULL state, which closes the microphone or camera.
class LocalTrack final : public MediaTrack
{
public:
    // Builds and opens the capture; null with `error` set when the source
    // cannot be made or opened.
    static std::shared_ptr<LocalTrack> open(const QString &kind, const QString &id, const QString &source, QString *error);
    ~LocalTrack() override;

    QString kind() const override { return m_kind; }
    QString id() const override { return m_id; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    void stop() override;
    bool stopped() const override { return m_stopped; }

    // The capture bin (owned by the track); null once stopped.
    GstElement *bin() const { return m_stopped ? nullptr : m_bin; }
    // True when the source is in the NULL state and in no pipeline.
    bool released() const;
    // The last measured peak level, 0..1 (audio only).
    double audioLevel() const { return m_level; }
    void setAudioLevel(double level) { m_level = level; }
    // The name of the bin's level element, whose messages carry this track's level.
    QString levelName() const { return QStringLiteral("level-") + m_id; }

private:
    LocalTrack(QString kind, QString id, GstElement *bin);
    QString m_kind;
    QString m_id;
    GstElement *m_bin = nullptr;
    bool m_enabled = true;
    bool m_stopped = false;
    double m_level = 0;
};

// A received track: the decode branch behind one of webrtcbin's source
// pads. Disabling or stopping silences it; the branch goes with the
// connection's pipeline.
class RemoteTrack final : public MediaTrack
{
public:
    RemoteTrack(QString kind, QString id, GstElement *branch);
    ~RemoteTrack() override;
    QString kind() const override { return m_kind; }
    QString id() const override { return m_id; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    void stop() override;
    bool stopped() const override { return m_stopped; }

private:
    void applyGate();
    QString m_kind;
    QString m_id;
    GstElement *m_branch = nullptr;
    bool m_enabled = true;
    bool m_stopped = false;
};

} // namespace tellwick::gst
