/*
 * Derives a video room tile's display values from its name and state, and builds tiles for remote
 * participants from their first audio and video publications. remoteTile combines nameOf,
 * remoteTrack and micMuted, and sets key to the participant's sid, which is what tile equality
 * compares.
 */
#include "rooms/videoroomtile.h"

#include "ui/avatar.h"

#include <QStringList>

namespace tellwick {

QString VideoRoomTile::initials() const
{
    return initialsOf(name);
}

QColor VideoRoomTile::faceColour() const
{
    return avatarToneFor(name).darkBackground;
}

QColor VideoRoomTile::faceInk() const
{
    return avatarToneFor(name).darkForeground;
}

QString VideoRoomTile::description() const
{
    QStringList parts{name};
    // Muted wins over talking, so a muted speaker is described only as "microphone off", as in
    // "Ann, microphone off, no video".
    if (muted)
        parts << QStringLiteral("microphone off");
    else if (talking)
        parts << QStringLiteral("talking");
    // frames is null both when there is no video publication and when the first one is muted.
    if (!frames)
        parts << QStringLiteral("no video");
    return parts.join(QStringLiteral(", "));
}

namespace videoroom {

QString nameOf(const RoomParticipant &participant)
{
    return participant.name.isEmpty() ? participant.identity : participant.name;
}

std::shared_ptr<VideoFrames> remoteTrack(const RoomParticipant &participant)
{
    // Only the first publication is looked at; a muted one yields no frames, so the tile shows the
    // face.
    if (participant.video.empty() || participant.video.front().muted)
        return nullptr;
    return participant.video.front().frames;
}

bool micMuted(const RoomParticipant &participant)
{
    return participant.audio.empty() || participant.audio.front().muted;
}

VideoRoomTile remoteTile(const RoomParticipant &participant)
{
    VideoRoomTile tile;
    tile.key = participant.sid;
    tile.name = nameOf(participant);
    tile.frames = remoteTrack(participant);
    tile.muted = micMuted(participant);
    tile.talking = participant.speaking;
    return tile;
}

} // namespace videoroom

} // namespace tellwick
