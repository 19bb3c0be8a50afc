#pragma once

#include "media/peerconnection.h"

#include <memory>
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

// Adds the sound levels, which come from level elements rather than from
// webrtcbin: `remoteLevel` (the received sound's last peak, 0..1) as the
// audioLevel of the inbound audio reports, and a "media-source" report for
// each live microphone among `senders` with its level (0 while disabled).
void addAudioLevels(std::vector<StatsReport> &reports, double remoteLevel,
                    const std::vector<std::shared_ptr<MediaTrack>> &senders);

} // namespace tellwick::gst
