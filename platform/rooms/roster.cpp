/*
 * Keeps the remote participants of a room from the server's participant updates and speaker
 * changes, and reports what changed as RoomEvent values. Each apply merges one message into
 * m_people and returns the events it caused, in order; subscribe attaches received pictures to a
 * known track, and takeTracks carries those pictures over to later updates of the same track. The
 * local participant, recognised by m_localSid, is never added to the list; only its speaking flag
 * is kept.
 */
#include "rooms/roster.h"

#include "core/outsidetext.h"
#include "livekit_rtc.pb.h"

namespace tellwick::rooms {

namespace {

QString text(const std::string &s)
{
    return outsideText(QString::fromStdString(s));
}

// The tracks of `info` in our form, keeping what we already had of each
// (its subscribed pictures).
void takeTracks(const livekit::ParticipantInfo &info, RoomParticipant &into, std::vector<RoomEvent> &events)
{
    // Tracks are rebuilt from the update and matched to the previous lists by sid, so a track
    // keeps its frames and a change of its muted flag yields one TrackMuted or TrackUnmuted. Types
    // other than audio and video are skipped.
    std::vector<RoomTrack> audio;
    std::vector<RoomTrack> video;
    const auto previous = [&into](const QString &sid) -> const RoomTrack * {
        for (const auto *list : {&into.audio, &into.video})
            for (const RoomTrack &t : *list)
                if (t.sid == sid)
                    return &t;
        return nullptr;
    };
    for (const livekit::TrackInfo &t : info.tracks()) {
        if (t.type() != livekit::AUDIO && t.type() != livekit::VIDEO)
            continue;
        RoomTrack track;
        track.sid = text(t.sid());
        track.kind = t.type() == livekit::AUDIO ? QStringLiteral("audio") : QStringLiteral("video");
        track.muted = t.muted();
        if (const RoomTrack *was = previous(track.sid)) {
            track.frames = was->frames;
            if (was->muted != track.muted)
                events.push_back(track.muted ? RoomEvent::TrackMuted : RoomEvent::TrackUnmuted);
        }
        (t.type() == livekit::AUDIO ? audio : video).push_back(std::move(track));
    }
    // What is missing now was unpublished; what was subscribed of it goes.
    for (const auto *list : {&into.audio, &into.video})
        for (const RoomTrack &old : *list) {
            // A previous track absent from the update raises TrackUnsubscribed only if it had
            // frames; its frames go with the old lists.
            bool still = false;
            for (const auto *now : {&audio, &video})
                for (const RoomTrack &t : *now)
                    still = still || t.sid == old.sid;
            if (!still && old.frames)
                events.push_back(RoomEvent::TrackUnsubscribed);
        }
    into.audio = std::move(audio);
    into.video = std::move(video);
}

} // namespace

Roster::Known *Roster::find(const QString &sid)
{
    for (Known &k : m_people)
        if (k.participant.sid == sid)
            return &k;
    return nullptr;
}

std::vector<RoomEvent> Roster::apply(const livekit::ParticipantInfo &info)
{
    std::vector<RoomEvent> events;
    const QString sid = text(info.sid());
    if (sid.isEmpty() || sid == m_localSid)
        return events;
    Known *known = find(sid);
    // Version 0 is always applied; otherwise an update is ignored only when strictly older, so an
    // equal version is applied again.
    if (known && info.version() != 0 && info.version() < known->version)
        return events; // an older picture of someone we know better
    if (info.state() == livekit::ParticipantInfo::DISCONNECTED) {
        if (known) {
            // known points into m_people, so its index is its offset from data().
            m_people.erase(m_people.begin() + (known - m_people.data()));
            events.push_back(RoomEvent::ParticipantDisconnected);
        }
        return events;
    }
    if (!known) {
        // ParticipantConnected comes before any track events of the same update; a new
        // participant's tracks have no previous state, so they raise no mute events.
        m_people.push_back(Known{});
        known = &m_people.back();
        known->participant.sid = sid;
        events.push_back(RoomEvent::ParticipantConnected);
    }
    known->version = info.version();
    known->participant.identity = text(info.identity());
    known->participant.name = text(info.name());
    takeTracks(info, known->participant, events);
    return events;
}

std::vector<RoomEvent> Roster::apply(const livekit::SpeakersChanged &changed)
{
    bool any = false;
    for (const livekit::SpeakerInfo &s : changed.speakers()) {
        const QString sid = text(s.sid());
        // The local sid is matched only when set, and sids not in the roster are ignored. One
        // ActiveSpeakersChanged is returned if any flag flipped, none otherwise.
        if (sid == m_localSid && !m_localSid.isEmpty()) {
            any = any || m_localSpeaking != s.active();
            m_localSpeaking = s.active();
        } else if (Known *k = find(sid)) {
            any = any || k->participant.speaking != s.active();
            k->participant.speaking = s.active();
        }
    }
    if (!any)
        return {};
    return {RoomEvent::ActiveSpeakersChanged};
}

bool Roster::subscribe(const QString &participantSid, const QString &trackSid, std::shared_ptr<VideoFrames> frames)
{
    // False when the participant or the track sid is unknown; otherwise frames replaces whatever
    // the track held.
    Known *k = find(participantSid);
    if (!k)
        return false;
    for (auto *list : {&k->participant.audio, &k->participant.video})
        for (RoomTrack &t : *list)
            if (t.sid == trackSid) {
                t.frames = std::move(frames);
                return true;
            }
    return false;
}

std::vector<RoomParticipant> Roster::remote() const
{
    // Copies, so callers hold no pointers into m_people, which push_back in apply can reallocate.
    std::vector<RoomParticipant> out;
    out.reserve(m_people.size());
    for (const Known &k : m_people)
        out.push_back(k.participant);
    return out;
}

std::vector<QString> Roster::remoteVideoSids() const
{
    std::vector<QString> out;
    for (const Known &k : m_people)
        for (const RoomTrack &t : k.participant.video)
            out.push_back(t.sid);
    return out;
}

void Roster::clear()
{
    // m_localSid is kept, so the local participant is still recognised afterwards.
    m_people.clear();
    m_localSpeaking = false;
}

} // namespace tellwick::rooms
