#pragma once

#include "rooms/room.h"

#include <QString>

#include <memory>
#include <vector>

namespace livekit {
class ParticipantInfo;
class SpeakersChanged;
} // namespace livekit

namespace tellwick::rooms {

// Who is in the room and what they publish, as the server's participant
// updates and speaker changes tell it. An update carries the whole
// participant with a version: older versions are ignored, a track missing
// from it was unpublished, and a participant marked disconnected is gone.
// Speaker changes list only who changed. Our own participant is kept apart.
class Roster
{
public:
    void setLocalSid(const QString &sid) { m_localSid = sid; }
    const QString &localSid() const { return m_localSid; }

    // The events the update makes, in order (none for an old version).
    std::vector<RoomEvent> apply(const livekit::ParticipantInfo &info);
    std::vector<RoomEvent> apply(const livekit::SpeakersChanged &changed);
    // A received track (its pictures, for video) is now subscribed; false
    // when no one in the room publishes it (yet).
    bool subscribe(const QString &participantSid, const QString &trackSid, std::shared_ptr<VideoFrames> frames);
    // Our own speaking flag, from speaker changes.
    bool localSpeaking() const { return m_localSpeaking; }

    // The others, in the order they joined.
    std::vector<RoomParticipant> remote() const;
    // The video tracks of the others (for subscription settings).
    std::vector<QString> remoteVideoSids() const;
    void clear();

private:
    struct Known
    {
        RoomParticipant participant;
        quint32 version = 0;
    };
    Known *find(const QString &sid);
    std::vector<Known> m_people; // in the order they joined
    QString m_localSid;
    bool m_localSpeaking = false;
};

} // namespace tellwick::rooms
