// libFuzzer entry for the SDP rewrites between webrtcbin and SIP. The input
// is a peer's description (UTF-8); when it holds a line "--answer--", what
// follows is an answer to it. Every rewrite runs on it; besides memory and
// UB errors it checks what the rewrites promise: a usable description has at
// most kMaxMediaLines media lines, and rewriting keeps the number of media
// lines.

#include "media/gst/sdptext.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace tellwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(QLatin1String("\n--answer--\n"));
    const QString offer = cut < 0 ? input : input.left(cut);
    const QString answer = cut < 0 ? input : input.mid(cut + 12);

    const bool usable = sdp::check(offer).isEmpty();
    const sdp::Parts parts = sdp::Parts::split(offer);
    if (usable && parts.media.size() > size_t(sdp::kMaxMediaLines))
        __builtin_trap();

    const auto lines = sdp::mediaLines(offer);
    if (lines.size() != parts.media.size() || sdp::directions(offer).size() != qsizetype(lines.size()))
        __builtin_trap();
    for (int i = 0; i < int(lines.size()) && i < 4; ++i) {
        (void)sdp::payloadType(offer, i, QStringLiteral("opus"), 48000);
        (void)sdp::withDirectionAt(offer, i, QStringLiteral("recvonly"));
    }
    const QString sendrecv = sdp::withDirection(offer, QStringLiteral("sendrecv"));
    const QString candidates = sdp::withDefaultCandidates(offer);
    const QString events = sdp::withTelephoneEvent(offer, 101, 48000);
    const QString back = sdp::withTelephoneEvent(answer, offer, 48000);
    for (const QString &out : {sendrecv, candidates, events})
        if (sdp::Parts::split(out).media.size() != parts.media.size())
            __builtin_trap();
    (void)sdp::answerDirection(sdp::directions(offer).value(0));
    (void)back;
    return 0;
}
