#pragma once

#include "media/gst/gstvideo.h"
#include "media/gst/uithread.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GClosure GClosure;
typedef void *gpointer;

namespace tellwick::gst {

class AudioRoute;
class GstPeerConnection;

// What GStreamer's threads share with a peer connection: the UI link and the
// figures they count. It owns no GStreamer object, so the pipeline's
// callbacks may hold it without keeping the pipeline alive.
struct Taps
{
    UiLinkPtr link;
    GstPeerConnection *owner = nullptr; // touched only in work posted through link
    GstElement *pipeline = nullptr; // valid while callbacks can run
    QString audioSink;
    std::shared_ptr<AudioRoute> audioRoute; // where received audio plays; may be null
    std::mutex mutex;
    std::map<int, quint64> packetsByPayload; // received RTP packets per payload type
    std::map<quint32, QString> kindBySsrc;   // "audio"/"video" of each SSRC
    QString audioSendCaps; // the RTP caps audio is sent with; empty until a codec is settled
    // Video frames decoded from the peer, going into our encoder, and
    // leaving it (each meter locks itself).
    std::shared_ptr<FrameMeter> receivedVideo = std::make_shared<FrameMeter>();
    std::shared_ptr<FrameMeter> capturedVideo = std::make_shared<FrameMeter>();
    std::shared_ptr<FrameMeter> encodedVideo = std::make_shared<FrameMeter>();
};

// A callback's user data is a heap-held reference to the taps.
inline std::shared_ptr<Taps> &tapsOf(gpointer data) { return *static_cast<std::shared_ptr<Taps> *>(data); }
inline gpointer newTapsRef(const std::shared_ptr<Taps> &taps) { return new std::shared_ptr<Taps>(taps); }
inline void dropTapsRef(gpointer data, GClosure * = nullptr) { delete static_cast<std::shared_ptr<Taps> *>(data); }
inline void dropTapsRefNotify(gpointer data) { dropTapsRef(data); }

} // namespace tellwick::gst
