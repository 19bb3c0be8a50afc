#pragma once

#include "media/peerconnection.h"

#include <vector>

typedef struct _GstStructure GstStructure;

namespace tellwick::gst {

struct Taps;

// webrtcbin's get-stats reply (one structure per report) as W3C reports
// under W3C names. With BUNDLE its RTP reports can carry the wrong kind: the
// SSRCs in `taps` decide it.
std::vector<StatsReport> toReports(const GstStructure *reply, Taps &taps);

// Adds what webrtcbin does not count to the video RTP reports, from the
// frame meters in `taps`: frameWidth, frameHeight, framesPerSecond (frames
// of the last second), framesEncoded / framesDecoded, and on what is sent
// qualityLimitationReason: "cpu" while the encoder keeps up with less than
// four in five of the captured frames, else "none". There is no bandwidth
// estimate to limit by, so never "bandwidth".
void addVideoFigures(std::vector<StatsReport> &reports, const Taps &taps, qint64 nowMs);

} // namespace tellwick::gst
