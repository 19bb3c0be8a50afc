/*
 * Turns the call's parts into what the call screen shows, and sends the screen's button actions
 * back to them. Each part setter stores its part and rewires the change signals through
 * followParts. After that, a change in the session, controls, video, line or the line's user field
 * re-emits changed here. Every getter reads a fresh Facts snapshot from facts(). That snapshot
 * comes from the injected source, or else from partsFacts(), where an absent part leaves default
 * values. trigger handles the keypad actions itself and passes the rest to the handler, the
 * camera, the controls or the session, in that order.
 */
#include "call/callviewstate.h"

#include "call/callsession.h"
#include "call/callvideo.h"
#include "call/incallcontrols.h"
#include "line/lineconnection.h"

#include <QVariantMap>

namespace tellwick {

namespace {

// One toggle's fixed look: its action key, default label and icon, and its start and end colours
// as ARGB values.
struct ToggleRow {
    const char *key;
    const char *label;
    const char *icon;
    QRgb start;
    QRgb end;
};

// Builds the map the screen reads for one toggle. The accessible name gains ", on" only when the
// toggle is on, so label "Mute" with on true gives "Mute, on". Label and icon are parameters so
// that a state can override the row's defaults, as the camera-off variant does.
QVariantMap toggle(const ToggleRow &row, bool on, const QString &label, const QString &icon)
{
    return {
        {QStringLiteral("key"), QLatin1String(row.key)},
        {QStringLiteral("label"), label},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("on"), on},
        {QStringLiteral("accessibleName"), on ? label + QStringLiteral(", on") : label},
        {QStringLiteral("start"), QColor::fromRgba(row.start)},
        {QStringLiteral("end"), QColor::fromRgba(row.end)},
    };
}

QVariantMap toggle(const ToggleRow &row, bool on)
{
    return toggle(row, on, QLatin1String(row.label), QLatin1String(row.icon));
}

} // namespace

CallViewState::CallViewState(QObject *parent) : QObject(parent) {}

void CallViewState::setSession(CallSession *session)
{
    // The same pointer returns early, so followParts is not rerun and no partsChanged or changed
    // is emitted for nothing.
    if (session == m_session)
        return;
    m_session = session;
    followParts();
}

void CallViewState::setControls(InCallControls *controls)
{
    if (controls == m_controls)
        return;
    m_controls = controls;
    followParts();
}

void CallViewState::setVideo(CallVideo *video)
{
    if (video == m_video)
        return;
    m_video = video;
    followParts();
}

void CallViewState::setLine(LineConnection *line)
{
    if (line == m_line)
        return;
    m_line = line;
    followParts();
}

void CallViewState::followParts()
{
    // Old connections are dropped before new ones are made. A replaced or cleared part then no
    // longer drives changed, and no part is connected twice.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_session)
        m_connections << connect(m_session, &CallSession::changed, this, &CallViewState::changed);
    if (m_controls)
        m_connections << connect(m_controls, &InCallControls::changed, this, &CallViewState::changed);
    if (m_video)
        m_connections << connect(m_video, &CallVideo::changed, this, &CallViewState::changed);
    // The line gives two connections, because its user text field reports edits through its own
    // textChanged signal.
    if (m_line)
        m_connections << connect(m_line, &LineConnection::changed, this, &CallViewState::changed)
                      << connect(m_line->user(), &TextField::textChanged, this, &CallViewState::changed);
    // Both signals are emitted even when every part is null.
    Q_EMIT partsChanged();
    Q_EMIT changed();
}

void CallViewState::setFactsSource(FactsSource source)
{
    // A non-empty source replaces partsFacts entirely. The part connections still fire changed,
    // but the values come from the source. An empty function falls back to the parts.
    m_source = std::move(source);
    Q_EMIT changed();
}

CallViewState::Facts CallViewState::partsFacts() const
{
    // Each missing part leaves its fields at the Facts defaults. With no parts at all, the screen
    // reads an outgoing call with no names: title "Unknown", caption "Outgoing call".
    Facts f;
    if (m_session) {
        const CallSession *call = m_session;
        f.ringingIn = call->ringingIn();
        f.offersVideo = call->incomingVideo();
        f.incoming = call->incoming();
        f.subtitle = call->callSubtitle();
        f.ignored = call->ignored();
        f.remoteName = call->remoteName();
    }
    if (m_line)
        f.user = m_line->user()->text();
    if (m_controls) {
        f.muted = m_controls->muted();
        f.held = m_controls->held();
        f.roomCall = m_controls->roomCall();
        f.inCallKeypad = m_controls->inCallKeypad();
    }
    if (m_video) {
        f.video = m_video->video();
        f.cameraOff = m_video->cameraOff();
    }
    return f;
}

CallViewState::Facts CallViewState::facts() const
{
    return m_source ? m_source() : partsFacts();
}

bool CallViewState::showsVideoStage() const
{
    const Facts f = facts();
    // Video stays off the stage while an incoming call is still ringing, even when the call has
    // video.
    return f.video && !f.ringingIn;
}

QString CallViewState::title() const
{
    const QString name = facts().remoteName;
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

QString CallViewState::captionIcon() const
{
    const Facts f = facts();
    // A room call shows the room icon whatever the call's direction.
    if (f.roomCall)
        return QStringLiteral("groups");
    return f.incoming ? QStringLiteral("call_received") : QStringLiteral("call_made");
}

QString CallViewState::captionText() const
{
    const Facts f = facts();
    if (f.roomCall)
        return QStringLiteral("Conference room ") + *f.roomCall;
    const QString user = f.user.trimmed();
    if (!user.isEmpty())
        return QStringLiteral("Line ") + user;
    return f.incoming ? QStringLiteral("Incoming call") : QStringLiteral("Outgoing call");
}

QString CallViewState::avatarIcon() const
{
    return facts().roomCall ? QStringLiteral("groups") : QString();
}

QString CallViewState::answerIcon() const
{
    return facts().offersVideo ? QStringLiteral("videocam") : QStringLiteral("call");
}

QVariantList CallViewState::toggles() const
{
    static constexpr ToggleRow Mute{"mute", "Mute", "mic_off", 0xFF64748B, 0xFF334155};
    static constexpr ToggleRow Keypad{"keypad", "Keypad", "dialpad", 0xFF0EA5E9, 0xFF0369A1};
    static constexpr ToggleRow Speaker{"speaker", "Speaker", "volume_up", 0xFFA78BFA, 0xFF7C3AED};
    static constexpr ToggleRow Hold{"hold", "Hold", "pause", 0xFFFBBF24, 0xFFD97706};
    static constexpr ToggleRow Transfer{"transfer", "Transfer", "phone_forwarded", 0xFFFB923C, 0xFFEA580C};
    static constexpr ToggleRow Conference{"conference", "Conference", "groups", 0xFF2DD4BF, 0xFF0F766E};
    static constexpr ToggleRow Camera{"camera", "Camera", "videocam", 0xFF0EA5E9, 0xFF0369A1};
    static constexpr ToggleRow Flip{"flip", "Flip", "cameraswitch", 0xFF94A3B8, 0xFF475569};

    const Facts f = facts();
    // The five fixed toggles always come first in this order. Only Mute, Hold and Camera reflect
    // state; the others are always shown off.
    QVariantList list{toggle(Mute, f.muted), toggle(Keypad, false), toggle(Speaker, false), toggle(Hold, f.held),
                      toggle(Transfer, false)};
    // Conference is offered only outside a room, and Camera and Flip only with video. A video call
    // in a room gives seven entries: Mute, Keypad, Speaker, Hold, Transfer, Camera, Flip.
    if (!f.roomCall)
        list << toggle(Conference, false);
    if (f.video) {
        // With the camera off, the Camera toggle shows as on, labelled "Camera off" with the
        // videocam_off icon.
        list << (f.cameraOff ? toggle(Camera, true, QStringLiteral("Camera off"), QStringLiteral("videocam_off"))
                             : toggle(Camera, false));
        list << toggle(Flip, false);
    }
    return list;
}

void CallViewState::trigger(const QString &action)
{
    // The keypad actions are handled before the handler and never reach it. "keypad" shows the
    // keypad and "hideKeypad" hides it.
    if (action == QLatin1String("keypad") || action == QLatin1String("hideKeypad")) {
        if (m_controls)
            m_controls->setInCallKeypad(action == QLatin1String("keypad"));
        return;
    }
    // An installed handler takes every other action, and nothing below runs.
    if (m_handler) {
        m_handler(action);
        return;
    }
    // Without a camera part, "camera" and "flip" fall through, match nothing further and do
    // nothing.
    if (m_camera) {
        if (action == QLatin1String("camera"))
            return m_camera->toggleCamera();
        if (action == QLatin1String("flip"))
            return m_camera->switchCamera();
    }
    if (m_controls) {
        InCallControls *controls = m_controls;
        if (action == QLatin1String("mute"))
            return controls->toggleMute();
        if (action == QLatin1String("speaker"))
            return controls->toggleSpeaker();
        if (action == QLatin1String("hold"))
            return controls->toggleHold();
        if (action == QLatin1String("transfer"))
            return controls->promptTransfer();
        if (action == QLatin1String("conference"))
            return controls->promptConference();
        if (action == QLatin1String("handToAgent"))
            return controls->handToAgent();
    }
    // Answers and hang-up go to the session, where "reject" is treated as "hangup". Any unknown
    // action ends here with no effect.
    if (!m_session)
        return;
    CallSession *call = m_session;
    if (action == QLatin1String("answer"))
        call->answer();
    else if (action == QLatin1String("answerVideo"))
        call->answerVideo();
    else if (action == QLatin1String("ignore"))
        call->ignore();
    else if (action == QLatin1String("hangup") || action == QLatin1String("reject"))
        call->hangup();
}

} // namespace tellwick
