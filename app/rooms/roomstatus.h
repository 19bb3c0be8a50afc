#pragma once

#include "core/scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

// Which conversations have an open video room, polled from the service.
class RoomStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
public:
    static constexpr std::chrono::seconds PollInterval{20};

    explicit RoomStatus(QObject *parent = nullptr) : QObject(parent) {}

    void startTimer(Scheduler &scheduler)
    {
        m_timer.cancel();
        m_timer = scheduler.every(PollInterval, this, [this] { pollRooms(); });
    }
    void cancelTimer() { m_timer.cancel(); }
    bool timerActive() const { return m_timer.isActive(); }
    // A room status reply has arrived since start.
    bool roomsKnown() const { return m_roomsKnown; }
    // Reads the open rooms from the service; arrives with the room status.
    QCoro::Task<> pollRooms() { co_return; }

Q_SIGNALS:
    void changed();

private:
    Timer m_timer;
    std::optional<QDateTime> m_roomsPolledAt;
    bool m_roomsMissing = false;
    bool m_roomsKnown = false;
    QVariantMap m_rooms;
};

} // namespace tellwick
