#pragma once

#include <QString>

#include <optional>
#include <vector>

// The audio codecs calls speak, in the order our offers list them: Opus,
// then G.722, PCMU and PCMA, the codecs of desk phones and trunks. Each
// comes with the GStreamer elements that send and receive it and the clock
// of the telephone events that go with it. The choice an answer makes reads
// the offer's text alone, so it is tested without a pipeline.
namespace tellwick::gst {

struct AudioCodec
{
    QString encoding;   // the RTP encoding name as GStreamer's caps write it ("OPUS", "G722", ...)
    QString rtpmapName; // as SDP's rtpmap spells it ("opus", "G722", ...)
    int clockRate = 0;  // the RTP clock (8000 for G.722 too: RFC 3551 keeps its old value)
    int channels = 1;   // the rtpmap's channel count (Opus says 2)
    int staticPayload = -1; // its static payload type, or -1 for a dynamic one
    int offerPayload = 0;   // the payload type our offers give it
    int eventRate = 0;      // the clock of the telephone events sent beside it
    // Launch text from our 48 kHz microphone to RTP, ending in a payloader
    // named "pay" (its pt set when it is built).
    QString encoder;
    // Launch text from RTP to raw audio.
    QString decoder;
};

// Opus, G.722, PCMU and PCMA, in that order.
const std::vector<AudioCodec> &audioCodecs();
// The codec of an RTP encoding name (any letter case), or null.
const AudioCodec *audioCodec(const QString &encoding);

// RTP caps for `codec` sent with payload type `payload`.
QString rtpCaps(const AudioCodec &codec, int payload);
QString telephoneEventCaps(int payload, int clockRate);

// What an answer to an offer's audio takes.
struct AudioChoice
{
    const AudioCodec *codec = nullptr;
    int payload = -1;       // as the offer numbered it
    int eventsPayload = -1; // its telephone events, or -1
    int eventsRate = 0;     // their clock: the codec's, else the other one offered
};

// The first format of the first audio line (port not 0) of `sdp`, in the
// order its m= line lists them, that we speak; a static payload type counts
// without an rtpmap. `keep`, the codec a call already sends, wins wherever
// the line lists it. None when the description has no such line or no such
// format.
std::optional<AudioChoice> chooseAudio(const QString &sdp, const AudioCodec *keep = nullptr);

// Whether `sdp` has an audio line (port not 0) at all.
bool hasAudio(const QString &sdp);

} // namespace tellwick::gst
