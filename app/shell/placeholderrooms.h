#pragma once

#include "rooms/room.h"

// Rooms for a build without a video room client: joining fails at once with
// a plain reason, so the screen says it could not join and the log says why.
namespace tellwick {

class PlaceholderRoom final : public Room
{
public:
    QCoro::Task<QString> connect(QString, QString) override
    {
        co_return QStringLiteral("this build has no video room client");
    }
    QCoro::Task<> disconnect() override { co_return; }
    std::vector<RoomParticipant> remoteParticipants() const override { return {}; }
    std::optional<RoomParticipant> localParticipant() const override { return std::nullopt; }
    QCoro::Task<QString> setMicrophoneEnabled(bool) override { co_return QStringLiteral("not connected"); }
    QCoro::Task<QString> setCameraEnabled(bool) override { co_return QStringLiteral("not connected"); }
};

class PlaceholderRoomFactory final : public RoomFactory
{
public:
    std::unique_ptr<Room> createRoom(const RoomOptions &) override { return std::make_unique<PlaceholderRoom>(); }
};

} // namespace tellwick
