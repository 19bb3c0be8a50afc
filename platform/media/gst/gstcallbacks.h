#pragma once

#include <QString>

#include <memory>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstPromise GstPromise;

namespace tellwick::gst {

struct Step;
struct Taps;

// What GStreamer's threads tell a peer connection. Each callback holds a
// reference to the connection's Taps, never the connection, and posts what
// it learnt through their UiLink: it reaches the connection on the UI
// thread, or not at all once the connection has cut the link.

// Connects webrtcbin's "pad-added" (the received streams, gstreceive.h) and
// its ICE gathering and connection states, and the pipeline's bus: errors
// fail the connection, warnings go to its native log, level messages carry
// the sound levels. Gives the ids of the signal handlers, for unwatchPipeline.
std::vector<unsigned long> watchPipeline(GstElement *pipeline, GstElement *webrtc, const std::shared_ptr<Taps> &taps);
// Disconnects all of that; before the pipeline is released.
void unwatchPipeline(GstElement *pipeline, GstElement *webrtc, const std::vector<unsigned long> &handlers);

// A promise for one of webrtcbin's action signals whose reply settles `step`
// on the UI thread: with the reply's error, else the session description in
// `field` ("offer" or "answer"), the statistics for "stats", or nothing for
// an empty field. The caller emits the signal with it and unrefs it.
GstPromise *newPromise(const std::shared_ptr<Taps> &taps, std::shared_ptr<Step> step, const QString &field);

} // namespace tellwick::gst
