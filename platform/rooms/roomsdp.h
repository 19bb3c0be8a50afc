#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The session description and candidate texts of a room's connections: what
// webrtcbin writes and reads, made into what LiveKit servers write and read.
namespace tellwick::rooms {

// An ICE candidate as the browser API carries it (and LiveKit's trickle
// messages, as JSON: {"candidate": "candidate:...", "sdpMid": "0",
// "sdpMLineIndex": 0}).
struct IceCandidate
{
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = 0;

    QString toJson() const;
    // Absent for anything but an object with a text "candidate".
    static std::optional<IceCandidate> fromJson(const QString &json);
};

struct IceServer
{
    QStringList urls;
    QString username;
    QString credential;
};

// A candidate line without the "a=" some senders put before it.
QString candidateFrom(const QString &line);
// The mids of a description's sections, by m-line (empty where none).
QStringList midsOf(const QString &sdp);

// The server's offer with only what we receive: Opus for sound and VP8 for
// pictures. webrtcbin answers with one codec a section anyway, but it sets
// up repair and redundancy decoders for everything offered (RED, ULPFEC,
// RTX), and the ones it cannot match to a transceiver leave a received
// stream unlinked, which stops the whole transport.
QString onlyWhatWeReceive(const QString &sdp);

// A TURN server as webrtcbin takes it: turn(s)://user:password@host:port.
QString turnUri(const QString &url, const IceServer &server);

// One of our sent tracks: its m-line (-1 while unknown), kind ("audio" or
// "video"), and the stream and track ids the server knows it by.
struct SentTrack
{
    int mline = -1;
    QString kind;
    QString streamId;
    QString trackId;
};
// Our offer with each sent track's a=msid line, and its SSRC lines naming
// the same stream and track.
QString withTrackIds(const QString &sdp, const std::vector<SentTrack> &tracks);

} // namespace tellwick::rooms
