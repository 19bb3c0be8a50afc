#pragma once

#include "media/videoframes.h"
#include "rooms/room.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <memory>

namespace tellwick {

// One person's place on the video room's stage: the name on its tag, its
// pictures (none: the face is shown), its microphone and whether it speaks.
struct VideoRoomTile {
    Q_GADGET
    QML_VALUE_TYPE(videoRoomTile)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QObject *frames READ framesObject)
    Q_PROPERTY(bool muted MEMBER muted)
    Q_PROPERTY(bool talking MEMBER talking)
    Q_PROPERTY(bool isLocal MEMBER isLocal)
    Q_PROPERTY(QString initials READ initials)
    Q_PROPERTY(QColor faceColour READ faceColour)
    Q_PROPERTY(QColor faceInk READ faceInk)
    Q_PROPERTY(QString description READ description)
public:
    QString key; // the participant's sid; "local" for this line
    QString name;
    std::shared_ptr<VideoFrames> frames;
    bool muted = false;
    bool talking = false;
    bool isLocal = false;

    QObject *framesObject() const { return frames.get(); }
    // The face shown without pictures: initials (empty: a person icon) on
    // the name's avatar colours; the room is always dark.
    QString initials() const;
    QColor faceColour() const;
    QColor faceInk() const;
    // What assistive tools read for the tile.
    QString description() const;

    // Tiles are the same tile when they show the same person.
    bool operator==(const VideoRoomTile &other) const { return key == other.key; }
};

namespace videoroom {

// The participant's name, or its identity when the name is empty.
QString nameOf(const RoomParticipant &participant);
// The pictures of the first video publication, unless it is muted.
std::shared_ptr<VideoFrames> remoteTrack(const RoomParticipant &participant);
// True without an audio publication, else the first one's muted flag.
bool micMuted(const RoomParticipant &participant);
// The tile of a remote participant.
VideoRoomTile remoteTile(const RoomParticipant &participant);

} // namespace videoroom

} // namespace tellwick
