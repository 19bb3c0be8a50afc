#pragma once

#include "core/jsonutil.h"
#include "core/scheduler.h"
#include "records/hooks.h"
#include "rooms/roomwords.h"
#include "service/lineapi.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tellwick {

class ChatController;

// Which conversations have an open video room. The service's room status is
// the truth once it has answered; until then (and for good when the service
// has no such request) the open conversation's own start and end messages
// stand in for it.
//
// The status is asked for only while the chat tab is showing and the program
// is in the foreground, at most every 15 s unless forced: by a repeating
// 20 s timer, when the chat tab is selected, when the chat changes before the
// first reply, and right after the video room screen closes.
class RoomStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
public:
    using Json = json::Json;
    // A line API request: path, the request's own members, options.
    using LineRequest = std::function<QCoro::Task<LineResult>(QString path, Json extra, LineCallOptions options)>;

    static constexpr std::chrono::seconds PollInterval{20};
    static constexpr std::chrono::seconds Spacing{15};
    static constexpr std::chrono::seconds Timeout{10};
    static constexpr int MaxIds = 50;

    struct Parts {
        Scheduler *clock = nullptr;
        LineRequest request;
        // The chat controller, once it exists.
        std::function<ChatController *()> chat;
        // Whether the chat tab is the selected tab.
        std::function<bool()> chatTabSelected;
        LogWriter log;
        MountedCheck mounted;
    };

    explicit RoomStatus(Parts parts, QObject *parent = nullptr);

    // The 20 s poll, from start-up to shut-down.
    void startTimer(Scheduler &scheduler);
    void cancelTimer() { m_timer.cancel(); }
    bool timerActive() const { return m_timer.isActive(); }

    // A room status reply has arrived since start.
    bool roomsKnown() const { return m_roomsKnown; }
    // The service has no room status: the chat's messages are used for good.
    bool roomsMissing() const { return m_roomsMissing; }

    // Asks the service which rooms are open, when it is due (see above).
    QCoro::Task<> pollRooms(bool force = false);

    // The open room of a conversation, or none.
    std::optional<rooms::RoomNow> roomOf(const QString &conversationId) const;
    // The banner's second line for a conversation; empty when no room is open.
    QString bannerLine(const QString &conversationId) const;

Q_SIGNALS:
    // What roomOf() gives may have changed (a reply, or time passing).
    void changed();

private:
    struct Entry {
        QStringList names;
        qint64 participants = 0;
        std::optional<QDateTime> since;
    };
    // The conversations to ask about, in list order; at most MaxIds.
    QStringList conversationIds() const;
    void take(const Json &reply);
    std::optional<rooms::RoomNow> fromChat(const QString &conversationId) const;
    QDateTime now() const;

    Parts m_parts;
    Timer m_timer;
    // On the monotonic clock: the spacing must not follow the system's time.
    std::optional<qint64> m_roomsPolledAtMs;
    bool m_roomsMissing = false;
    bool m_roomsKnown = false;
    QHash<QString, Entry> m_rooms;
};

} // namespace tellwick
