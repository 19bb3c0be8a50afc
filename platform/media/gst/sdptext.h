#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// SDP as text: the checks and rewrites that sit between webrtcbin and SIP.
// Each function reads its text once (time linear in its length).
// webrtcbin's descriptions are browser-shaped (port 9, c=0.0.0.0, no
// end-of-candidates) and it cannot renegotiate directions; SIP peers need a
// real default address and read hold from the directions. These functions
// work on the text alone, so they are tested without a pipeline.
namespace tellwick::sdp {

// An SDP split into its session part and one part per media line, each a
// list of lines without their line ends.
struct Parts
{
    QStringList session;
    std::vector<QStringList> media;

    static Parts split(const QString &sdp);
    QString join() const; // CRLF line ends, a final CRLF
};

// The most media lines a description may have. Our calls use two; a peer's
// description with more is refused by check() rather than worked through.
inline constexpr int kMaxMediaLines = 64;

// Empty when `sdp` is a usable session description, else what is wrong with
// it (shown to the caller; never the whole text). A description with more
// than kMaxMediaLines media lines is not usable.
QString check(const QString &sdp);

// The description as it goes into SIP: each media line's port and c= address
// set to its default candidate (the highest-priority UDP candidate of
// component 1; a line with no candidates of its own takes those of the first
// line of its BUNDLE group), and a=end-of-candidates after the candidates.
// A line whose port is 0 is left alone.
QString withDefaultCandidates(const QString &sdp);

// Each media line's direction: its own, else the session's, else sendrecv.
QStringList directions(const QString &sdp);

// The same description with every direction attribute replaced by
// `direction` on each media line (none at session level).
QString withDirection(const QString &sdp, const QString &direction);
// The same description with the direction of media line `index` replaced.
QString withDirectionAt(const QString &sdp, int index, const QString &direction);

// The direction that answers an offered one: sendonly <-> recvonly.
QString answerDirection(const QString &offered);

// The media kind ("audio", "video", ...) and port of each media line.
struct MediaLine
{
    QString kind;
    int port = 0;
};
std::vector<MediaLine> mediaLines(const QString &sdp);

// The payload type that media line `index` maps to `encoding` at
// `clockRate` (case-insensitive), or -1. Each call reads the whole text; to
// ask about every line of one description, split it once and use the second
// form, which reads only that line.
int payloadType(const QString &sdp, int index, const QString &encoding, int clockRate);
int payloadType(const Parts &parts, int index, const QString &encoding, int clockRate);

// The description with telephone events at `payloadType`/`clockRate` added
// to each audio line that has none at that rate and does not use the number.
QString withTelephoneEvent(const QString &sdp, int payloadType, int clockRate, const QString &fmtp = QStringLiteral("0-15"));

// The answer with the offer's telephone-event payload at `clockRate` added to
// its audio line when the offer had one and the answer kept none.
QString withTelephoneEvent(const QString &answer, const QString &offer, int clockRate);

} // namespace tellwick::sdp
