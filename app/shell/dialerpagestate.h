#pragma once

#include "records/hooks.h"
#include "rooms/videoroomparams.h"
#include "shell/appservices.h"

#include <QObject>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tellwick {

class AccountStore;
class AccountSummary;
class Announcer;
class DesktopPanes;
class ActivityLog;
class AgentMessages;
class AppInfo;
class AudioPlayer;
class CallHistory;
class CallSession;
class CallTones;
class CallVideo;
class CameraControls;
class ChatController;
class ChatState;
class CredentialStore;
class DeviceSetup;
class Dialling;
class InCallControls;
class KeyValueStore;
class LineApi;
class LineConnection;
class LineSettings;
class Look;
class MediaEngine;
class Navigation;
class OutgoingCalls;
class PhoneBook;
class Recents;
class RoomOpener;
class RoomStatus;
class Scheduler;
class SipListener;
class VideoRoomPageHost;
class VideoRoomPageState;
class WebRtcAudioLog;

// The main screen's state: the composition root of the application and the
// face the screens bind to. Each concern is its own object, built here with
// exactly what it uses; they announce their changes with signals and this
// root connects them (wiring.cpp). Nothing else in the application includes
// this header.
class DialerPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application entry")
    Q_MOC_INCLUDE("chat/chatstate.h")
    Q_MOC_INCLUDE("call/callsession.h")
    Q_MOC_INCLUDE("call/calltones.h")
    Q_MOC_INCLUDE("call/callvideo.h")
    Q_MOC_INCLUDE("call/cameracontrols.h")
    Q_MOC_INCLUDE("keypad/dialling.h")
    Q_MOC_INCLUDE("call/incallcontrols.h")
    Q_MOC_INCLUDE("line/lineconnection.h")
    Q_MOC_INCLUDE("rooms/roomstatus.h")
    Q_MOC_INCLUDE("rooms/roomopener.h")
    Q_MOC_INCLUDE("messages/agentmessages.h")
    Q_MOC_INCLUDE("settings/appinfo.h")
    Q_MOC_INCLUDE("service/devicesetup.h")
    Q_MOC_INCLUDE("settings/linesettings.h")
    Q_MOC_INCLUDE("shell/accountsummary.h")
    Q_MOC_INCLUDE("shell/announcer.h")
    Q_MOC_INCLUDE("shell/desktoppanes.h")
    Q_MOC_INCLUDE("records/activitylog.h")
    Q_MOC_INCLUDE("recents/callhistory.h")
    Q_MOC_INCLUDE("recents/recents.h")
    Q_MOC_INCLUDE("contacts/phonebook.h")
    Q_MOC_INCLUDE("ui/look.h")
    Q_MOC_INCLUDE("rooms/videoroompagestate.h")
    Q_MOC_INCLUDE("shell/navigation.h")
    Q_PROPERTY(tellwick::ActivityLog *log READ log CONSTANT)
    Q_PROPERTY(tellwick::LineConnection *line READ line CONSTANT)
    Q_PROPERTY(tellwick::CallSession *call READ call CONSTANT)
    Q_PROPERTY(tellwick::InCallControls *controls READ controls CONSTANT)
    Q_PROPERTY(tellwick::CallVideo *video READ video CONSTANT)
    Q_PROPERTY(tellwick::CameraControls *camera READ camera CONSTANT)
    Q_PROPERTY(tellwick::CallTones *tones READ tones CONSTANT)
    Q_PROPERTY(tellwick::Dialling *dialling READ dialling CONSTANT)
    Q_PROPERTY(tellwick::CallHistory *history READ history CONSTANT)
    Q_PROPERTY(tellwick::Recents *recents READ recents CONSTANT)
    Q_PROPERTY(tellwick::PhoneBook *phoneBook READ phoneBook CONSTANT)
    Q_PROPERTY(tellwick::Navigation *navigation READ navigation CONSTANT)
    Q_PROPERTY(tellwick::Look *look READ look CONSTANT)
    Q_PROPERTY(tellwick::DeviceSetup *setup READ setup CONSTANT)
    Q_PROPERTY(tellwick::LineSettings *lineSettings READ lineSettings CONSTANT)
    Q_PROPERTY(tellwick::AgentMessages *messages READ messages CONSTANT)
    Q_PROPERTY(tellwick::AppInfo *appInfo READ appInfo CONSTANT)
    Q_PROPERTY(tellwick::ChatState *chat READ chat CONSTANT)
    Q_PROPERTY(tellwick::RoomStatus *rooms READ rooms CONSTANT)
    Q_PROPERTY(tellwick::RoomOpener *roomOpener READ roomOpener CONSTANT)
    Q_PROPERTY(tellwick::AccountSummary *account READ account CONSTANT)
    Q_PROPERTY(tellwick::DesktopPanes *panes READ panes CONSTANT)
    Q_PROPERTY(tellwick::Announcer *announcer READ announcer CONSTANT)
    // The video room screen over the main screen; null when none is open.
    Q_PROPERTY(tellwick::VideoRoomPageState *roomScreen READ roomScreen NOTIFY roomScreenChanged)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY screenChanged)
    Q_PROPERTY(bool mounted READ mounted NOTIFY mountedChanged)
    Q_PROPERTY(qreal narrowMaxWidth READ narrowMaxWidth CONSTANT)
public:
    enum class Screen { Call, SignIn, Shell };
    Q_ENUM(Screen)

    // The wide layout needs at least this much room (logical units).
    static constexpr qreal DesktopMinWidth = 900;
    static constexpr qreal DesktopMinHeight = 520;
    static constexpr qreal NarrowMaxWidth = 440;

    DialerPageState(const AppServices &services, const QString &serviceHost, QObject *parent = nullptr);
    ~DialerPageState() override;

    // Start-up and shut-down of the main screen; the screen calls them when it
    // is created and removed.
    Q_INVOKABLE void startUp();
    Q_INVOKABLE void shutDown();
    // True from start-up to shut-down: every wait checks it before it touches
    // state.
    bool mounted() const { return m_mounted; }

    // The application moved to the foreground (resumed) or was suspended (paused).
    void resumed();
    void paused();

    Screen screen() const;
    bool hasAccount() const;
    // Whether a window of this size shows the wide desktop layout.
    Q_INVOKABLE bool useDesktopLayout(qreal width, qreal height) const;
    qreal narrowMaxWidth() const { return NarrowMaxWidth; }

    ActivityLog *log() const { return m_log.get(); }
    LineConnection *line() const { return m_line.get(); }
    CallSession *call() const { return m_call.get(); }
    InCallControls *controls() const { return m_controls.get(); }
    CallVideo *video() const { return m_video.get(); }
    CameraControls *camera() const { return m_camera.get(); }
    CallTones *tones() const { return m_tones.get(); }
    Dialling *dialling() const { return m_dialling.get(); }
    CallHistory *history() const { return m_history.get(); }
    Recents *recents() const { return m_recents.get(); }
    PhoneBook *phoneBook() const { return m_phoneBook.get(); }
    Navigation *navigation() const { return m_navigation.get(); }
    Look *look() const { return m_look.get(); }
    DeviceSetup *setup() const { return m_setup.get(); }
    LineSettings *lineSettings() const { return m_lineSettings.get(); }
    AgentMessages *messages() const { return m_messages.get(); }
    AppInfo *appInfo() const { return m_appInfo.get(); }
    LineApi *lineApi() const { return m_lineApi.get(); }
    // Trusts these certificate authorities, besides the system's, for the
    // service host: its line API and its SIP WebSocket. A build that names a
    // CA file (the local sandbox's) trusts it from the start.
    void trustServiceCertificates(const QList<QSslCertificate> &extraCas);
    ChatState *chat() const { return m_chat.get(); }
    RoomStatus *rooms() const { return m_rooms.get(); }
    RoomOpener *roomOpener() const { return m_roomOpener.get(); }
    AccountSummary *account() const { return m_account.get(); }
    DesktopPanes *panes() const { return m_panes.get(); }
    Announcer *announcer() const { return m_announcer.get(); }
    VideoRoomPageState *roomScreen() const;
    // Shows the video room screen and completes once it has closed; what
    // opening a room from a chat is given.
    std::function<QCoro::Task<>(VideoRoomParams)> videoRoomShower();

    Scheduler &scheduler() const { return *m_services.scheduler; }
    KeyValueStore &store() const { return *m_services.store; }
    MediaEngine &media() const { return *m_services.media; }
    AccountStore &accounts() const { return *m_accounts; }
    WebRtcAudioLog *audioLog() const { return m_audioLog.get(); }

Q_SIGNALS:
    void screenChanged();
    void mountedChanged();
    void roomScreenChanged();

private:
    // wiring.cpp: how the parts hear each other.
    void wireCall();
    void wireLine();
    void wireKeypad();
    void wireLists();
    void wireRooms();
    LogWriter logWriter() const;
    MountedCheck mountedCheck() const;

    // The chat controller's hooks into the rest of the screen; returns it.
    ChatController &attachChat();
    // Another line is in use, or none: every per-line part starts afresh.
    void onLineChanged();

    void onApplicationStateChanged(Qt::ApplicationState state);
    void onSystemAppearanceChanged();
    void askPushToken();

    AppServices m_services;
    bool m_mounted = false;
    bool m_lifecycleConnected = false;

    // In the order they are built: each gets what was built before it.
    std::unique_ptr<AccountStore> m_accounts;
    std::unique_ptr<ActivityLog> m_log;
    std::unique_ptr<InCallControls> m_controls;
    std::unique_ptr<CallVideo> m_video;
    std::unique_ptr<AudioPlayer> m_ringPlayer;
    std::unique_ptr<AudioPlayer> m_tonePlayer;
    std::unique_ptr<CallTones> m_tones;
    std::unique_ptr<PhoneBook> m_phoneBook;
    std::unique_ptr<CallHistory> m_history;
    std::unique_ptr<Recents> m_recents;
    std::unique_ptr<CallSession> m_call;
    std::unique_ptr<LineConnection> m_line;
    std::unique_ptr<LineApi> m_lineApi;
    std::unique_ptr<Dialling> m_dialling;
    std::unique_ptr<OutgoingCalls> m_outgoing;
    std::unique_ptr<CameraControls> m_camera;
    std::unique_ptr<LineSettings> m_lineSettings;
    std::unique_ptr<AgentMessages> m_messages;
    std::unique_ptr<AppInfo> m_appInfo;
    std::unique_ptr<ChatState> m_chat;
    std::unique_ptr<RoomStatus> m_rooms;
    std::unique_ptr<RoomOpener> m_roomOpener;
    std::unique_ptr<Navigation> m_navigation;
    std::unique_ptr<Look> m_look;
    std::unique_ptr<DeviceSetup> m_setup;
    std::unique_ptr<AccountSummary> m_account;
    std::unique_ptr<DesktopPanes> m_panes;
    std::unique_ptr<Announcer> m_announcer;
    std::unique_ptr<SipListener> m_sipListener;
    std::unique_ptr<WebRtcAudioLog> m_audioLog;
    std::unique_ptr<VideoRoomPageHost> m_roomScreens;
};

} // namespace tellwick
