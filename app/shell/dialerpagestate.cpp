/*
 * Builds and runs the main screen's state. The constructor creates every part in
 * member-declaration order and hands each the parts it needs, often as lambdas over raw pointers
 * or `this`. It then sets certificate trust, gives the in-call controls and video statistics their
 * sources, and runs the wire steps. `startUp` and `shutDown` bracket the live period kept in
 * `m_mounted`: `startUp` connects lifecycle signals, restores stored state and installs global
 * hooks that hold a `QPointer`, and `shutDown` removes them again. `onLineChanged` rebuilds the
 * chat controller for each new line, and `screen()` chooses between the call, sign-in and shell
 * screens from the call and registration state.
 */
#include "shell/dialerpagestate.h"

#include "call/callsession.h"
#include "call/calltones.h"
#include "call/callvideo.h"
#include "call/cameracontrols.h"
#include "call/camerachoice.h"
#include "call/incallcontrols.h"
#include "call/outgoingcall.h"
#include "chat/chatline.h"
#include "chat/chatstate.h"
#include "contacts/phonebook.h"
#include "core/scheduler.h"
#include "keypad/dialling.h"
#include "line/lineconnection.h"
#include "media/mediaengine.h"
#include "messages/agentmessages.h"
#include "player/audioplayer.h"
#include "push/alerts.h"
#include "push/lineservice.h"
#include "push/push.h"
#include "recents/callhistory.h"
#include "recents/recents.h"
#include "records/accountstore.h"
#include "records/activitylog.h"
#include "rooms/roomopener.h"
#include "rooms/roomstatus.h"
#include "rooms/videoroompagehost.h"
#include "service/devicesetup.h"
#include "service/lineapi.h"
#include "service/servicetls.h"
#include "settings/appinfo.h"
#include "settings/linesettings.h"
#include "shell/accountsummary.h"
#include "shell/announcer.h"
#include "shell/desktoppanes.h"
#include "shell/navigation.h"
#include "shell/plainprinter.h"
#include "shell/webrtcaudiolog.h"
#include "sip/sipuseragent.h"
#include "ui/look.h"
#include "ui/systemappearance.h"

#include <QGuiApplication>

using namespace std::chrono_literals;

namespace tellwick {

namespace {
// The main screen hears the line's registration, call and message events
// through this listener; the handlers arrive with the line.
class MainScreenSipListener final : public SipListener
{
public:
    // Holds the root by reference. `startUp` adds this listener to the user agent and `shutDown`
    // removes it, so line events reach the root only between the two.
    explicit MainScreenSipListener(DialerPageState &root) : m_root(root) {}

    void registrationEvent(RegistrationState state, const QString &cause) override
    {
        m_root.line()->registrationEvent(state, cause);
    }
    // Call events go to the call session with the `SipCall` pointer exactly as the user agent
    // passed it.
    void callEvent(SipCall *call, const CallEvent &event) override { m_root.call()->handleCallEvent(call, event); }
    void transportEvent(TransportState state) override
    {
        // Transport state changes are only written to the activity log; nothing else hears them.
        m_root.log()->write(QStringLiteral("Transport: ") + transportStateText(state));
    }
    void message(SipIncomingMessage &message) override { m_root.line()->message(message); }

private:
    DialerPageState &m_root;
};

// The video rooms' requests, through the line API.
RoomStatus::LineRequest roomRequestOver(LineApi &api)
{
    // The API is captured by pointer. `m_lineApi` is declared before `m_rooms` and `m_roomOpener`,
    // so it is destroyed after the objects holding these functions.
    return [api = &api](QString path, json::Json extra, LineCallOptions options) {
        return api->lineCall(std::move(path), std::move(extra), options);
    };
}
} // namespace

// Members are built in declaration order, not the order written here. A lambda may still name a
// later member, such as the camera picker's `m_line` or the chat-tab check's `m_navigation`,
// because it runs only after construction. The chat-tab check also tests `m_navigation` for null,
// since RoomStatus is built before Navigation.
DialerPageState::DialerPageState(const AppServices &services, const QString &serviceHost, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_accounts(std::make_unique<AccountStore>(*services.store, *services.credentials))
    , m_log(std::make_unique<ActivityLog>(*services.scheduler, *services.store))
    , m_controls(std::make_unique<InCallControls>())
    , m_video(std::make_unique<CallVideo>())
    , m_ringPlayer(std::make_unique<AudioPlayer>())
    , m_tonePlayer(std::make_unique<AudioPlayer>())
    , m_tones(std::make_unique<CallTones>(*m_ringPlayer, *m_tonePlayer, services.sounds, *services.store, logWriter()))
    , m_phoneBook(std::make_unique<PhoneBook>(*services.store, logWriter(), mountedCheck()))
    , m_history(std::make_unique<CallHistory>(*services.store, *services.scheduler, logWriter(), mountedCheck()))
    , m_recents(std::make_unique<Recents>(*m_history, *services.scheduler,
                                          [book = m_phoneBook.get()](const QString &number) { return book->nameFor(number); }))
    , m_call(std::make_unique<CallSession>(
          *services.scheduler, *m_controls, logWriter(), mountedCheck(),
          [book = m_phoneBook.get()](const QString &number) { return book->nameFor(number); },
          CallSession::Devices{[media = services.media] { return primeMicrophone(media->backend()); },
                               [this] { return pickDesktopCamera(media(), m_line->ua(), logWriter()); }}))
    , m_line(std::make_unique<LineConnection>(*services.scheduler, services.media->backend(), *m_accounts, logWriter(),
                                              mountedCheck(), [call = m_call.get()] { return call->callUp(); },
                                              serviceHost))
    , m_lineApi(std::make_unique<LineApi>(
          *services.scheduler, serviceHost,
          [line = m_line.get()] {
              // The sign-in is read from the line's fields at each request, so edited account
              // details apply from the next call on.
              return LineApi::SignIn{line->uri()->text(), line->user()->text(), line->password()->text()};
          },
          logWriter()))
    , m_dialling(std::make_unique<Dialling>([book = m_phoneBook.get()](const QString &number) { return book->nameFor(number); },
                                            [call = m_call.get()] { return call->callUp(); }))
    , m_outgoing(std::make_unique<OutgoingCalls>(
          *m_line, *m_controls, *m_video, [dialling = m_dialling.get()] { return dialling->number()->text(); },
          [this] { return pickDesktopCamera(media(), m_line->ua(), logWriter()); }, logWriter()))
    , m_camera(std::make_unique<CameraControls>(
          *m_call, *m_video, *services.media, [this] { return pickDesktopCamera(media(), m_line->ua(), logWriter()); },
          logWriter(), mountedCheck()))
    , m_lineSettings(std::make_unique<LineSettings>(*m_lineApi, *services.store, logWriter(), mountedCheck()))
    , m_messages(std::make_unique<AgentMessages>(
          *m_lineApi, *services.scheduler,
          [book = m_phoneBook.get()](const QString &number) { return book->nameFor(number); }, logWriter(),
          mountedCheck()))
    , m_appInfo(std::make_unique<AppInfo>())
    , m_chat(std::make_unique<ChatState>([this] {
        // Each call builds a new ChatController whose requests and uploads both go through the
        // line API.
        return std::make_unique<ChatController>(scheduler(), chat::requestOver(*m_lineApi),
                                                chat::uploadOver(*m_lineApi));
    }))
    , m_rooms(std::make_unique<RoomStatus>(RoomStatus::Parts{
          services.scheduler, roomRequestOver(*m_lineApi), [this] { return m_chat->chatIfCreated(); },
          [this] { return m_navigation && m_navigation->tab() == Navigation::Chat; }, logWriter(), mountedCheck()}))
    , m_roomOpener(std::make_unique<RoomOpener>(RoomOpener::Parts{
          roomRequestOver(*m_lineApi), [this] { return m_chat->chatIfCreated(); },
          [call = m_call.get()] { return call->hasCall(); }, m_rooms.get(), logWriter(), mountedCheck()}))
    , m_navigation(std::make_unique<Navigation>(
          Navigation::Parts{m_phoneBook.get(), m_history.get(), m_chat.get(), m_messages.get(), m_rooms.get()}))
    , m_look(std::make_unique<Look>(*services.appearance, *services.store))
    , m_setup(std::make_unique<DeviceSetup>(*m_line, *m_lineApi, *services.scheduler, logWriter(), mountedCheck(),
                                            serviceHost))
    // The line's own name arrives with the chat's directory.
    , m_account(std::make_unique<AccountSummary>(*m_line, *m_call, [] { return QString(); }))
    , m_panes(std::make_unique<DesktopPanes>(*m_navigation, *m_call, *m_phoneBook, *m_chat))
    , m_announcer(std::make_unique<Announcer>(*m_line, *m_call, *m_history))
    , m_sipListener(std::make_unique<MainScreenSipListener>(*this))
    , m_roomScreens(std::make_unique<VideoRoomPageHost>(services.roomFactory, *services.scheduler))
{
    // Trust is set before any part connects. An empty list from the built-in CA file leaves the
    // service host trusted like any other host.
    trustServiceCertificates(caCertificatesFrom(builtInServiceCaFile()));
    // The look takes its brand colours from the line settings, which `startUp` restores later.
    m_look->setBrandSource(&m_lineSettings->brandColours());
    m_look->setMountedCheck(mountedCheck());
    m_look->setClock(services.scheduler);
    // The call source yields null unless a call is up, so the in-call controls only ever reach a
    // live call.
    m_controls->use(InCallControls::Parts{services.scheduler, services.media, logWriter(), mountedCheck(),
                                          [call = m_call.get()] { return call->callUp() ? call->call() : nullptr; },
                                          [line = m_line.get()] { return line->user()->text(); }});
    m_video->useStatistics(*services.scheduler, logWriter(), mountedCheck(), [call = m_call.get()] { return call->call(); });
    // Wiring runs once every part exists and before the root forwards its own change signals.
    wireCall();
    wireLine();
    wireKeypad();
    wireLists();
    wireRooms();
    // `screen()` and `hasAccount` depend on call and account state, so these two signals
    // re-announce both properties through `screenChanged`.
    connect(m_call.get(), &CallSession::changed, this, &DialerPageState::screenChanged);
    connect(m_line.get(), &LineConnection::accountChanged, this, &DialerPageState::screenChanged);
    connect(m_roomScreens.get(), &VideoRoomPageHost::currentChanged, this, &DialerPageState::roomScreenChanged);
}

// Destroying a mounted screen shuts it down first, so the SIP listener and the global hooks are
// cleared before the members they reach are destroyed.
DialerPageState::~DialerPageState()
{
    if (m_mounted)
        shutDown();
}

void DialerPageState::trustServiceCertificates(const QList<QSslCertificate> &extraCas)
{
    // The line API and the SIP WebSocket are the same host, and the only
    // one these certificates are trusted for.
    // Without any, the service host is trusted as every other host is.
    const QString &host = m_lineApi->serviceHost();
    // With no extra authorities, any service-host TLS setting on the HTTP client is cleared
    // instead of being set to an empty list.
    if (extraCas.isEmpty())
        m_lineApi->http().clearServiceHostTls();
    else
        m_lineApi->http().setServiceHostTls(host, serviceTlsConfiguration(extraCas));
    // The user agent always gets the list, even an empty one, scoped to the same host.
    m_line->ua().setExtraCaCertificates(extraCas, host);
}

void DialerPageState::startUp()
{
    // A second `startUp` is ignored. `m_mounted` is set before any step, so every mounted check
    // made during start-up already sees the screen as live.
    if (m_mounted)
        return;
    m_mounted = true;
    Q_EMIT mountedChanged();
    // Hooks that are global or may outlive this object capture a `QPointer`, and each tests it for
    // null before use.
    QPointer<DialerPageState> self(this);

    // 1. Lifecycle and appearance notices.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &DialerPageState::onApplicationStateChanged);
    // Both connections made here are removed in `shutDown` by disconnecting the sender from this
    // object.
    connect(m_services.appearance, &SystemAppearance::changed, this, &DialerPageState::onSystemAppearanceChanged);
    // 2. The look.
    m_look->restoreTheme();
    // 3. Video surfaces.
    m_video->prepareSurfaces();
    // 4. The peer's video upgrade asks first.
    m_line->ua().setVideoConsentHook([self](std::function<void(bool)> answer) {
        // Once the screen is gone or shut down, a peer's request to add video is refused by
        // answering false at once.
        if (self && self->mounted())
            self->m_camera->askVideoConsent(answer);
        else
            answer(false);
    });
    // 5. The ringtone repeats.
    m_ringPlayer->setLooping(true);
    // 6. Line events come here.
    m_line->ua().addListener(m_sipListener.get());
    // 7. Key tones play in the call's audio context.
    m_tonePlayer->setAudioContext(AudioPlayer::Context::InCall);
    // 8-10. Stored log, brand and ringtone.
    m_log->restoreLog();
    m_lineSettings->restoreBrand();
    m_tones->restoreRingtone();
    // 11. The answer mode, a moment after start.
    scheduler().singleShot(600ms, this, [this] {
        // The delayed load is skipped if the screen was shut down during the 600 ms wait.
        if (m_mounted)
            m_lineSettings->loadAnswerMode();
    });
    // 12-15. Account (reconnecting when complete), phone book, version, history.
    m_line->restoreAccount();
    m_phoneBook->restoreContacts();
    m_appInfo->loadAppVersion();
    m_history->restoreHistory();
    // 16-17. Setup links: the one the program was opened with, and later ones.
    if (const auto token = m_setup->initialSetupToken(); token && m_mounted)
        m_setup->offerLink(*token);
    m_setup->subscribeToLinks();
    // 18. The push token.
    askPushToken();
    // 19. A wake-up push re-registers the line.
    push::setWakeUpHook([self] {
        // After shut-down, a wake-up push does nothing; otherwise it is logged and the line
        // reconnects.
        if (!self || !self->mounted())
            return;
        self->m_log->write(QStringLiteral("Push received — re-registering"));
        self->m_line->connect();
    });
    // 20. A stale incoming-call alert goes once start-up has settled.
    scheduler().singleShot(12s, this, [this] {
        // After 12 s the incoming-call alert is cleared only if no call is up, so an alert for a
        // live call is kept.
        if (m_mounted && !m_call->callUp())
            alerts::clearIncomingCallAlert();
    });
    // 21-23.
    alerts::requestAlertPermission();
    // The microphone is primed here as well as before calls; the result is not used.
    primeMicrophone(media().backend());
    lineservice::stopLineService();
    // 24 and 26. The chat controller.
    attachChat();
    // 25. Room status every 20 s.
    m_rooms->startTimer(scheduler());
    // 27. A chat push refreshes the chat.
    push::setChatPushHook([self](const QVariantMap &) {
        // A chat push always refreshes the chat, but it starts the long poll only while the line
        // is registered.
        if (!self || !self->mounted())
            return;
        ChatController &c = self->m_chat->chat();
        if (self->m_line->registered())
            c.start();
        c.refresh();
    });
    // 28.
    m_log->write(QStringLiteral("Softphone ready. Enter your account details to connect."));
    // 29. The media engine's audio diagnostics go through the audio filter.
    m_audioLog = std::make_unique<WebRtcAudioLog>([self](const QString &line) {
        // Audio diagnostics are dropped once the screen object is gone.
        if (self)
            self->m_log->write(line);
    },
                                                  scheduler());
    // The native log output stays installed until `shutDown` sets it to null. It also checks that
    // `m_audioLog` exists before writing to it.
    media().setNativeLogOutput(PlainPrinter{}, [self](const QStringList &lines) {
        if (self && self->m_audioLog)
            self->m_audioLog->output(lines);
    },
                               NativeLogEvent::Info);
}

// Runs for each new chat controller (`startUp` and `onLineChanged`), because the connection and
// the callback belong to that controller. The connection uses `m_chat` as its context, which
// `shutDown` disconnects explicitly.
ChatController &DialerPageState::attachChat()
{
    ChatController &chat = m_chat->chat();
    connect(&chat, &ChatController::changed, m_chat.get(), [this] {
        // The chat tab shows rooms too: read them at once the first time.
        if (m_navigation->tab() == Navigation::Chat && !m_rooms->roomsKnown())
            m_rooms->pollRooms();
    });
    // New chat messages raise an alert for their conversation.
    chat.setNewMessageCallback(
        [](const QString &, const QString &, const QString &conversationId) { alerts::showMessageAlert(conversationId); });
    // Returns the same controller it attached, so a caller can go on configuring it.
    return chat;
}

// The old controller's state is taken before the reset. `chatRead` is true only if it was ready or
// running, and the foreground flag defaults to true when no controller existed. For example, a
// running controller in the background yields a new controller set to the background and
// refreshed, if a line is in use.
void DialerPageState::onLineChanged()
{
    if (!m_mounted)
        return;
    const ChatController *old = m_chat->chatIfCreated();
    const bool chatRead = old && (old->ready() || old->isRunning());
    const bool foreground = !old || old->isForeground();
    m_chat->reset();
    ChatController &chat = attachChat();
    chat.setForeground(foreground);
    chat.setChatVisible(m_navigation->tab() == Navigation::Chat);
    m_messages->reset();
    m_lineSettings->reset();
    // The per-line parts are reset even when signed out; only the loading below is skipped.
    if (!m_line->accountInUse())
        return; // signed out: nothing is read until a line is in use again
    // What had been read is read again, for the new line; the long poll
    // starts once the new line has registered.
    m_lineSettings->loadAnswerMode();
    // Only a chat that had been read is refreshed, so a chat never opened stays unread until
    // needed.
    if (chatRead)
        chat.refresh();
}

// The coroutine lambda takes `self` as a parameter rather than a capture. Parameters live in the
// coroutine frame, while captures would dangle once the temporary lambda ends at its first
// suspension.
void DialerPageState::askPushToken()
{
    QPointer<DialerPageState> self(this);
    [](QPointer<DialerPageState> self) -> QCoro::Task<> {
        const std::optional<QString> token = co_await push::pushToken();
        // No token, or a screen gone or shut down while waiting, ends the task without touching
        // any state.
        if (!token || !self || !self->mounted())
            co_return;
        self->m_line->setPushToken(*token);
        self->m_log->write(QStringLiteral("Push token ready"));
        // Later token refreshes go to the line for as long as the screen object exists, even after
        // shut-down.
        push::onPushTokenRefresh([self](const QString &fresh) {
            if (self)
                self->m_line->pushTokenChanged(fresh);
        });
        // After 8 s the line re-registers, to publish the push address, only if it is still
        // mounted, no call is up and push is not yet armed.
        self->scheduler().singleShot(8s, self.data(), [self] {
            if (!self || !self->mounted() || self->m_call->callUp() || self->m_line->pushArmed())
                return;
            self->m_log->write(QStringLiteral("Re-registering to publish the push address"));
            self->m_line->connect();
        });
    }(self);
}

// `m_mounted` is cleared first, so pending waits and hooks that check it stop before the parts are
// released.
void DialerPageState::shutDown()
{
    if (!m_mounted)
        return;
    m_mounted = false;
    Q_EMIT mountedChanged();

    // Every connection from the application object to this one is removed, not only the
    // state-change signal.
    if (auto *app = QCoreApplication::instance())
        disconnect(app, nullptr, this, nullptr);
    disconnect(m_services.appearance, nullptr, this, nullptr);
    m_call->cancelTimers();
    m_controls->cancelTimers();
    m_line->release(); // cancels the idle reconnect, releases the account fields
    m_line->ua().removeListener(m_sipListener.get());
    m_ringPlayer->release();
    m_tonePlayer->release();
    m_video->releaseSurfaces();
    m_line->ua().setVideoConsentHook(nullptr);
    m_setup->release();
    m_phoneBook->releaseFields();
    m_dialling->release();
    // The chat's signals to `m_chat` are disconnected before `dispose`, so the rooms handler from
    // `attachChat` cannot run during disposal.
    if (ChatController *chat = m_chat->chatIfCreated()) {
        disconnect(chat, nullptr, m_chat.get(), nullptr);
        chat->dispose();
    }
    m_chat->releaseFields();
    m_rooms->cancelTimer();
    m_roomScreens->endScreen();
    m_recents->stopDayTimer();
    m_video->cancelTimers();
    // Nothing of this screen may be reached after it is gone.
    media().setNativeLogOutput(nullptr, nullptr, NativeLogEvent::Info);
    // The global push hooks are cleared last. Their `QPointer` would also stop them, but clearing
    // them ends the dispatch entirely.
    push::setWakeUpHook(nullptr);
    push::setChatPushHook(nullptr);
}

// Inactive and hidden states change nothing.
void DialerPageState::onApplicationStateChanged(Qt::ApplicationState state)
{
    // A desktop softphone stays live while another window has the focus or
    // while it is minimised: only a suspended application counts as paused.
    // Coming back to the foreground counts as resumed.
    if (state == Qt::ApplicationActive)
        resumed();
    else if (state == Qt::ApplicationSuspended)
        paused();
}

// Chat and agent messages are restarted only while registered. The open conversation is marked
// read only when the chat tab is shown.
void DialerPageState::resumed()
{
    if (!m_mounted)
        return;
    ChatController &chat = m_chat->chat();
    chat.setForeground(true);
    if (m_line->registered())
        chat.start();
    if (m_navigation->tab() == Navigation::Chat)
        chat.markOpenRead();
    if (m_line->registered())
        m_messages->refreshMessages(true);
}

// The chat is stopped whether or not the line is registered.
void DialerPageState::paused()
{
    if (!m_mounted)
        return;
    ChatController &chat = m_chat->chat();
    chat.setForeground(false);
    chat.stop();
}

void DialerPageState::onSystemAppearanceChanged()
{
    if (m_mounted)
        m_look->systemAppearanceChanged();
}

bool DialerPageState::hasAccount() const
{
    return m_line->hasAccount();
}

// A call in progress wins over everything. Otherwise, for example, unregistered with an account in
// use gives Shell, and unregistered with no account gives SignIn.
DialerPageState::Screen DialerPageState::screen() const
{
    if (m_call->callUp())
        return Screen::Call;
    // The sign-in screen stays while its fields are typed in, until the
    // account is put to use (a password's first letter is not a sign-in).
    if (!m_line->registered() && !(hasAccount() && m_line->accountInUse()))
        return Screen::SignIn;
    return Screen::Shell;
}

// Both bounds are inclusive: 900 by 520 shows the wide layout, 900 by 519 the narrow one.
bool DialerPageState::useDesktopLayout(qreal width, qreal height) const
{
    return width >= DesktopMinWidth && height >= DesktopMinHeight;
}

} // namespace tellwick
