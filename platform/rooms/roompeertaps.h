#pragma once

#include "media/gst/uithread.h"

#include <QString>

#include <memory>
#include <vector>

typedef struct _GstElement GstElement;

namespace tellwick::gst {
class AudioRoute;
}

namespace tellwick::rooms {

class RoomPeer;

// What GStreamer's threads hold of a room connection: the way to the UI
// thread, and where received sound goes.
struct PeerTaps
{
    gst::UiLinkPtr link;
    RoomPeer *owner = nullptr; // touched only in work posted through link
    GstElement *pipeline = nullptr; // valid while callbacks can run
    // Where received sound goes: the mixer in front of the playback, or
    // (without one) a playback sink of its own per track.
    GstElement *mixer = nullptr;
    QString audioSink;
    std::shared_ptr<gst::AudioRoute> audioRoute;
};

// Connects webrtcbin's gathered candidates, received streams and ICE state,
// and the pipeline's bus, to the connection through `taps`; gives the ids of
// the signal handlers.
std::vector<unsigned long> watchRoomPeer(GstElement *pipeline, GstElement *webrtc, const std::shared_ptr<PeerTaps> &taps);

} // namespace tellwick::rooms
