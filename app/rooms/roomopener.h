#pragma once

#include "core/jsonutil.h"
#include "records/hooks.h"
#include "rooms/roomstatus.h"
#include "rooms/videoroomparams.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace tellwick {

class ChatController;

// Opens a conversation's video room: refuses while a call is up, asks the
// service for the room server's address and a token, shows the room screen
// until it closes, then reads the room status again at once. The screen
// posts the start message when this line is the first in and the end message
// when it is the last out. A refusal is written to the activity log and
// shown in the "Video room" notice.
class RoomOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    // The notice's text while it is shown; empty when it is not.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle CONSTANT)
public:
    using Json = json::Json;
    // Shows the room screen with these parameters; completes once it closed.
    using ShowScreen = std::function<QCoro::Task<>(VideoRoomParams)>;

    static constexpr std::chrono::seconds TokenTimeout{15};

    struct Parts {
        RoomStatus::LineRequest request;
        // The chat controller, once it exists.
        std::function<ChatController *()> chat;
        // A call is present, in whatever state.
        std::function<bool()> callPresent;
        RoomStatus *rooms = nullptr;
        LogWriter log;
        MountedCheck mounted;
    };

    explicit RoomOpener(Parts parts, QObject *parent = nullptr);

    void setShowScreen(ShowScreen show) { m_show = std::move(show); }

    // The thread header's "Video room" and the banner's "Join".
    Q_INVOKABLE void openVideoRoom(const QString &conversationId, const QString &title);
    // The same, completing once the screen closed (or the room was refused).
    QCoro::Task<> open(QString conversationId, QString title);
    // A room is being opened or is on screen.
    bool busy() const { return m_busy; }

    QString notice() const { return m_notice; }
    static QString noticeTitle() { return QStringLiteral("Video room"); }
    // The notice's "OK".
    Q_INVOKABLE void dismissNotice();

    // What the notice says when the token request failed, by the service's
    // "_message"; a failed result or none.
    static QString refusalText(const LineResult &result);
    // The log line for a failed token request.
    static QString refusalLogLine(const LineResult &result);
    // An address the token may be sent to: wss://, or ws:// to this computer.
    static bool usableServerUrl(const QString &url);

Q_SIGNALS:
    void noticeChanged();

private:
    bool alive() const { return !m_parts.mounted || m_parts.mounted(); }
    void refuse(const QString &logLine, const QString &text);
    VideoRoomParams paramsFor(const QString &conversationId, QString url, QString token, QString title);
    void postEnd(const QString &conversationId, std::chrono::milliseconds stay);

    Parts m_parts;
    ShowScreen m_show;
    QString m_notice;
    bool m_busy = false;
};

} // namespace tellwick
