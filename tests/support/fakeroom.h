#pragma once

// A video room without a server: what the room screen sees of a room, with
// every operation recorded. Operations complete at once, or, while `hold` is
// set, when the test releases them; each can be made to fail.

#include "rooms/room.h"

#include <QMap>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <functional>

namespace tellwick::testing {

inline RoomParticipant participant(const QString &name, const QString &identity = {}, bool withAudio = true)
{
    RoomParticipant p;
    p.sid = QStringLiteral("PA_") + (identity.isEmpty() ? name : identity);
    p.identity = identity.isEmpty() ? name.toLower() : identity;
    p.name = name;
    if (withAudio)
        p.audio.push_back(RoomTrack{QStringLiteral("TR_a_") + p.identity, QStringLiteral("audio"), false, nullptr});
    return p;
}

class FakeRoom : public Room
{
public:
    FakeRoom() { me = participant(QStringLiteral("Reception"), QStringLiteral("1001"), false); }
    ~FakeRoom() override
    {
        if (released)
            released(sent);
    }

    QCoro::Task<QString> connect(QString url, QString token) override
    {
        sent << QStringLiteral("connect ") + url + u' ' + token;
        const QString error = co_await gate(QStringLiteral("connect"));
        if (error.isEmpty())
            local = me;
        co_return error;
    }
    QCoro::Task<> disconnect() override
    {
        sent << QStringLiteral("disconnect");
        co_await gate(QStringLiteral("disconnect"));
    }
    std::vector<RoomParticipant> remoteParticipants() const override { return remotes; }
    std::optional<RoomParticipant> localParticipant() const override { return local; }
    QCoro::Task<QString> setMicrophoneEnabled(bool on) override
    {
        sent << QStringLiteral("microphone ") + (on ? "on" : "off");
        const QString error = co_await gate(QStringLiteral("microphone"));
        if (error.isEmpty() && local)
            publish(local->audio, QStringLiteral("audio"), on, nullptr);
        co_return error;
    }
    QCoro::Task<QString> setCameraEnabled(bool on) override
    {
        sent << QStringLiteral("camera ") + (on ? "on" : "off");
        const QString error = co_await gate(QStringLiteral("camera"));
        if (error.isEmpty() && local)
            publish(local->video, QStringLiteral("video"), on, cameraFrames);
        co_return error;
    }

    // Completes the oldest held operation of this kind ("connect",
    // "disconnect", "microphone", "camera"); false when none waits.
    bool release(const QString &kind)
    {
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->kind == kind) {
                const std::coroutine_handle<> handle = it->handle;
                m_waiting.erase(it);
                handle.resume();
                return true;
            }
        }
        return false;
    }

    // Someone joins or leaves, as the server tells it.
    void arrive(const RoomParticipant &p)
    {
        remotes.push_back(p);
        Q_EMIT changed(RoomEvent::ParticipantConnected);
    }
    void depart(const QString &name)
    {
        std::erase_if(remotes, [&](const RoomParticipant &p) { return p.name == name; });
        Q_EMIT changed(RoomEvent::ParticipantDisconnected);
    }
    // The server ends the room.
    void serverDisconnect(const QString &reason = QStringLiteral("room closed"))
    {
        Q_EMIT disconnected(reason);
    }

    // Hold every operation until released.
    bool hold = false;
    // The error each kind of operation answers with; none: success.
    QMap<QString, QString> failWith;
    // What was asked of the room, in order.
    QStringList sent;
    std::vector<RoomParticipant> remotes;
    std::optional<RoomParticipant> local;
    // This line in the room once connected.
    RoomParticipant me;
    // Told what was asked of the room when the room is released.
    std::function<void(const QStringList &)> released;
    // The camera's pictures once it is on.
    std::shared_ptr<VideoFrames> cameraFrames = std::make_shared<VideoFrames>();

private:
    struct Waiting {
        QString kind;
        std::coroutine_handle<> handle;
    };
    struct Gate {
        FakeRoom *room;
        QString kind;
        bool await_ready() const noexcept { return !room->hold; }
        void await_suspend(std::coroutine_handle<> handle) { room->m_waiting.push_back({kind, handle}); }
        QString await_resume() const { return room->failWith.value(kind); }
    };
    Gate gate(const QString &kind) { return Gate{this, kind}; }

    static void publish(std::vector<RoomTrack> &tracks, const QString &kind, bool on,
                        std::shared_ptr<VideoFrames> frames)
    {
        if (tracks.empty())
            tracks.push_back(RoomTrack{QStringLiteral("TR_local_") + kind, kind, false, frames});
        tracks.front().muted = !on;
    }

    std::deque<Waiting> m_waiting;
};

// Makes fake rooms and keeps the last one made.
class FakeRoomFactory : public RoomFactory
{
public:
    std::unique_ptr<Room> createRoom(const RoomOptions &options) override
    {
        auto room = std::make_unique<FakeRoom>();
        room->hold = holdNext;
        room->remotes = othersNext;
        lastOptions = options;
        last = room.get();
        ++made;
        return room;
    }

    bool holdNext = false;
    std::vector<RoomParticipant> othersNext;
    FakeRoom *last = nullptr; // owned by the screen
    RoomOptions lastOptions;
    int made = 0;
};

} // namespace tellwick::testing
