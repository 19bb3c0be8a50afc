#pragma once

#include <QString>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef void *gpointer;

namespace tellwick::gst {

// The name of the level element on the received sound.
extern const QString remoteLevelName;

// webrtcbin's "pad-added": a received stream gets its decode branch, made on
// the streaming thread (data is already flowing); its track is made on the
// UI thread through the connection's link. `data` is a Taps reference
// (newTapsRef).
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data);

} // namespace tellwick::gst
