#pragma once

#include "media/gst/gstwaits.h"
#include "rooms/roomsdp.h"
#include "media/gst/uithread.h"
#include "media/peerconnection.h"
#include "media/videoframes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace tellwick::gst {
class AudioRoute;
class LocalTrack;
struct Taps;
} // namespace tellwick::gst

namespace tellwick::rooms {

// A track received on a subscriber connection. The server names it in the
// stream id of its offer: "<participant sid>|<track sid>".
struct ReceivedTrack
{
    QString participantSid;
    QString trackSid;
    QString kind; // "audio" or "video"
    std::shared_ptr<VideoFrames> frames; // video only
};

// How one sent track is encoded.
struct SendSettings
{
    // Audio: Opus with discontinuous transmission and redundant packets.
    bool dtx = true;
    bool red = true;
    // Video: VP8 at this size, rate and ceiling.
    int width = 1280;
    int height = 720;
    int frameRate = 30;
    int maxBitrate = 1'700'000;
};

// One of a room's two WebRTC connections on webrtcbin: the publisher, on
// which we offer what we send, or the subscriber, on which the server
// offers what we receive. Candidates trickle both ways; the connection is
// bundled (one transport) and ICE-controlling even when it answers, since
// LiveKit servers are ICE-lite. Everything here runs on the UI thread.
class RoomPeer : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::vector<IceServer> iceServers;
        QString audioSink = QStringLiteral("pulsesink");
        std::shared_ptr<gst::AudioRoute> audioRoute; // may be null
        // Received sound is mixed into one playback, tapped under this name
        // for the microphone's echo cancellation; empty: one playback per
        // track, untapped.
        QString echoProbe;
    };

    explicit RoomPeer(Options options, QObject *parent = nullptr);
    ~RoomPeer() override;

    // Why the connection cannot work; empty when it can.
    QString unusable() const { return m_unusable; }

    // Publisher: sends a capture as the track `trackId` of the stream
    // `streamId` (its msid in our offers). An error text, empty on success.
    QString addTrack(const std::shared_ptr<gst::LocalTrack> &track, const QString &streamId, const QString &trackId,
                     const SendSettings &settings);
    // Sends nothing on the track (a mute) or sends again.
    void setTrackSending(const QString &trackId, bool sending);
    // Whether encoded video for `trackId` is being made (dynacast turns it off
    // when nobody receives it).
    void setTrackEncoding(const QString &trackId, bool encoding);

    // Our offer with what has been added; applied as our local description.
    QCoro::Task<SdpResult> createOffer();
    QCoro::Task<QString> applyAnswer(QString sdp);
    // Subscriber: applies the server's offer and answers it.
    QCoro::Task<SdpResult> answerOffer(QString sdp);

    // Candidates of the far side; kept until its description is known.
    void addIceCandidate(const IceCandidate &candidate);

    QString iceState() const { return m_iceState; }
    void close();

    // Where what happens goes; set before use.
    std::function<void(const IceCandidate &)> onCandidate;
    std::function<void(const ReceivedTrack &)> onTrack;
    // Once, when the connection fails on its own (pipeline error, ICE failed).
    std::function<void(const QString &)> onFailure;
    std::function<void(const QString &)> onIceStateChanged;

    // From GStreamer's callbacks, on the UI thread.
    void candidateGathered(int mlineIndex, const QString &candidate);
    void trackReceived(const ReceivedTrack &track, GstElement *branch);
    void iceStateChanged(int state);
    void pipelineFailed(const QString &reason);

private:
    struct Sender;

    void build();
    QCoro::Task<QString> setDescription(const char *signal, int type, const QString &sdp);
    void flushCandidates();
    // Our msid lines, at media level too, where webrtcbin writes them only
    // beside the SSRCs.
    QString withMediaMsid(const QString &sdp) const;
    void takeControllingRole();

    Options m_options;
    QObject m_receiver;
    gst::UiLinkPtr m_link;
    std::shared_ptr<gst::Taps> m_taps;
    gst::Waits m_waits;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    std::vector<unsigned long> m_handlers;
    QString m_unusable;
    bool m_closed = false;
    bool m_failed = false;
    bool m_remoteKnown = false;
    bool m_remoteLite = false;
    std::vector<IceCandidate> m_pendingCandidates;
    QString m_iceState = QStringLiteral("new");

    std::vector<std::unique_ptr<Sender>> m_senders;
    std::vector<GstElement *> m_receivers; // the received tracks' branches, held
    QStringList m_localMids; // by m-line, from our last description
    QStringList m_remoteMids;
};

} // namespace tellwick::rooms
