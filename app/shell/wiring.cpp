// How the main screen's parts hear each other. Each part announces what
// happened to it; what the others do about it is decided here, in one place.

#include "shell/dialerpagestate.h"

#include "call/callsession.h"
#include "call/calltones.h"
#include "call/callvideo.h"
#include "call/cameracontrols.h"
#include "call/incallcontrols.h"
#include "call/outgoingcall.h"
#include "chat/chatstate.h"
#include "contacts/contactsmodel.h"
#include "contacts/phonebook.h"
#include "keypad/dialling.h"
#include "line/lineconnection.h"
#include "media/mediaengine.h"
#include "messages/agentmessages.h"
#include "push/alerts.h"
#include "recents/callhistory.h"
#include "recents/recents.h"
#include "records/activitylog.h"
#include "rooms/roomopener.h"
#include "rooms/roomstatus.h"
#include "settings/linesettings.h"
#include "shell/navigation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tellwick {

LogWriter DialerPageState::logWriter() const
{
    return [log = QPointer<ActivityLog>(m_log.get())](const QString &line) {
        if (log)
            log->write(line);
    };
}

MountedCheck DialerPageState::mountedCheck() const
{
    return [self = QPointer<const DialerPageState>(this)] { return self && self->m_mounted; };
}

void DialerPageState::wireCall()
{
    CallSession *call = m_call.get();
    CallTones *tones = m_tones.get();
    CallVideo *video = m_video.get();
    InCallControls *controls = m_controls.get();

    // Ringing in, ringback out, and both silenced.
    connect(call, &CallSession::ringingInStarted, tones, [tones](const QString &caller) {
        tones->startRinging();
        alerts::showIncomingCallAlert(caller, tones->ringtone());
    });
    connect(call, &CallSession::farEndRinging, tones, &CallTones::startRingback);
    connect(call, &CallSession::silenced, tones, [tones] {
        tones->stopRinging();
        tones->stopRingback();
        alerts::clearIncomingCallAlert();
    });

    // The streams on the two surfaces; the far end's stream ends the ringback.
    connect(call, &CallSession::remoteStreamArrived, video, [tones, video](const std::shared_ptr<MediaStream> &stream) {
        tones->stopRingback();
        video->showRemote(stream);
    });
    connect(call, &CallSession::localVideoArrived, video, &CallVideo::showLocal);
    connect(call, &CallSession::answeringWithVideo, video, [video] { video->setVideo(true); });

    // The call is up: sounds stop, the microphone is ours, statistics run,
    // and the log names the sound devices.
    connect(call, &CallSession::confirmed, this, [this, tones, video, controls] {
        tones->stopRinging();
        tones->stopRingback();
        controls->releaseDeviceMute(QStringLiteral("at call start"));
        video->startStatistics();
        m_log->logDesktopAudio(media());
    });

    // The call is over: everything it held goes.
    connect(call, &CallSession::callOver, this, [tones, video, controls, camera = m_camera.get()] {
        camera->dropConsent();
        tones->stopRinging();
        tones->stopRingback();
        video->stopStatistics();
        controls->releaseDeviceMute(QStringLiteral("at call end"));
        controls->resetCallFlags();
        video->resetCallFlags();
        video->clearSurfaces();
    });
    connect(call, &CallSession::recorded, m_history.get(), &CallHistory::addRecord);
    // "Transferring…" and the controls' other texts show as the call's status.
    connect(controls, &InCallControls::statusWanted, call, &CallSession::setStatus);

    // A call moved to a conference room calls the room once it has ended.
    connect(call, &CallSession::roomJoinDue, m_dialling.get(), [this](const QString &room) {
        m_dialling->number()->setText(room);
        m_dialling->placeCall(false);
    });
}

void DialerPageState::wireLine()
{
    // The call's status shows in place of the line's while it has one.
    connect(m_call.get(), &CallSession::statusChanged, m_line.get(),
            [this] { m_line->setCallStatus(m_call->status()); });
    // A registered line keeps the chat fresh.
    connect(m_line.get(), &LineConnection::registeredWithServer, m_chat.get(), [this] { m_chat->chat().start(); });
    // A device set up after start reads the line's settings once it has a line.
    connect(m_line.get(), &LineConnection::registeredWithServer, m_lineSettings.get(),
            [this] { m_lineSettings->lineRegistered(); });
    // Nothing read for one line stays once another (or none) is in use.
    connect(m_line.get(), &LineConnection::lineChanged, this, &DialerPageState::onLineChanged);
}

void DialerPageState::wireKeypad()
{
    Dialling *dialling = m_dialling.get();
    dialling->setKeyTone([tones = m_tones.get()](const QString &digit) { tones->playTone(digit); });
    dialling->setDtmfSender([call = m_call.get()](const QString &digit) { call->sendDtmf(digit); });
    dialling->setCallPlacer([outgoing = m_outgoing.get()](bool video) { outgoing->placeCall(video); });
    connect(m_phoneBook.get(), &PhoneBook::changed, dialling, &Dialling::numberNoteChanged);
    // A number put on the keypad from another screen shows the keypad.
    connect(dialling, &Dialling::keypadWanted, this, [this] {
        m_chat->chat().setChatVisible(false);
        m_navigation->setTab(Navigation::Keypad);
    });
    // "Add to contacts" opens the editor on the Contacts tab with the number.
    connect(dialling, &Dialling::addContactWanted, this, [this](const QString &number) {
        m_navigation->selectTab(Navigation::Contacts);
        m_phoneBook->addContactFor(number);
    });
}

void DialerPageState::wireLists()
{
    Dialling *dialling = m_dialling.get();
    Recents *recents = m_recents.get();
    // Calling back, calling a contact and putting a number on the keypad are
    // the keypad's.
    connect(recents, &Recents::callWanted, dialling, qOverload<const Contact &>(&Dialling::callContact));
    connect(m_phoneBook.get(), &PhoneBook::callWanted, dialling, qOverload<const Contact &>(&Dialling::callContact));
    connect(recents, &Recents::keypadWanted, dialling, &Dialling::loadToKeypad);
    connect(m_chat->thread(), &ChatThreadState::callWanted, dialling,
            qOverload<const QString &, const QString &>(&Dialling::callContact));
    connect(recents, &Recents::copyWanted, this, [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    });
    // The history and the agent's messages name their callers from the phone book.
    connect(m_phoneBook.get(), &PhoneBook::changed, recents, &Recents::namesChanged);
    connect(m_phoneBook.get(), &PhoneBook::changed, m_messages.get(), &AgentMessages::namesChanged);
    // A contact whose number is one of the business's app lines gets the
    // chat's badge and "Message" button; the lines come with the chat.
    ChatState *chat = m_chat.get();
    ContactsModel *contacts = m_phoneBook->list();
    contacts->setAppLineCheck([chat](const QString &number) {
        const ChatController *c = chat->chatIfCreated();
        return c && c->lineFor(number).has_value();
    });
    connect(chat, &ChatState::changed, contacts, &ContactsModel::appLinesChanged);
    connect(chat->newChat(), &NewChat::chatTabWanted, this, [this] { m_navigation->selectTab(Navigation::Chat); });
}

void DialerPageState::wireRooms()
{
    // The thread's banner and the list's "Video room open" follow the room
    // status; the header's "Video room" and the banner's "Join" open the room.
    ChatThreadState *thread = m_chat->thread();
    RoomStatus *rooms = m_rooms.get();
    thread->setRoomLine([rooms](const QString &id) { return rooms->bannerLine(id); });
    m_chat->list()->setRoomCheck([rooms](const QString &id) { return rooms->roomOf(id).has_value(); });
    connect(rooms, &RoomStatus::changed, thread, &ChatThreadState::refresh);
    connect(rooms, &RoomStatus::changed, m_chat->list(), &ChatList::rebuild);
    connect(thread, &ChatThreadState::videoRoomWanted, m_roomOpener.get(), &RoomOpener::openVideoRoom);
    // The room opened shows its screen over the main screen.
    m_roomOpener->setShowScreen(videoRoomShower());
}

} // namespace tellwick
