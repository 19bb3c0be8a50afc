/*
 * Places an outgoing call in one coroutine. It makes sure the line is registered, normalises the
 * keypad number, records whether the call goes to a room, decides between voice and video, lets
 * the camera be picked and hands the INVITE to the line's user agent. After each await it checks
 * the guarded pointers, because the object or its collaborators may have been destroyed while it
 * was suspended. primeMicrophone is a separate helper that opens the microphone and then stops it.
 */
#include "call/outgoingcall.h"

#include "call/callvideo.h"
#include "call/incallcontrols.h"
#include "call/numberrules.h"
#include "line/lineconnection.h"
#include "media/peerconnection.h"
#include "sip/sipuseragent.h"

namespace tellwick {

OutgoingCalls::OutgoingCalls(LineConnection &line, InCallControls &controls, CallVideo &video, NumberSource number,
                             CameraPicker pickCamera, LogWriter log, QObject *parent)
    : QObject(parent)
    , m_line(&line)
    , m_controls(&controls)
    , m_video(&video)
    , m_number(std::move(number))
    , m_pickCamera(std::move(pickCamera))
    , m_log(std::move(log))
{
}

QCoro::Task<> OutgoingCalls::placeCall(bool video)
{
    QPointer<OutgoingCalls> self(this);
    const LogWriter log = m_log;

    // 1. A line that is not registered reconnects first. The wait ends once
    // the user agent has started, usually before the registration arrives.
    if (!m_line->registered()) {
        log(QStringLiteral("Not registered yet - reconnecting before this call can go out"));
        m_line->setStatus(QStringLiteral("Reconnecting…"));
        co_await m_line->connect();
        // The checks come after the await because the controller or the line may be gone by then.
        // The second registered() check catches a connect that started the agent but has not yet
        // registered.
        if (!self || !m_line)
            co_return;
        if (!m_line->registered()) {
            log(QStringLiteral("Still not registered. Check the connection and try again."));
            co_return;
        }
    }

    // 2-4.
    log(QStringLiteral("CALL 1/5 dial pressed"));
    const QString typed = m_number().trimmed();
    const QString number = numbers::normalise(typed);
    if (number.isEmpty()) {
        log(QStringLiteral("CALL aborted - nothing to dial"));
        co_return;
    }
    log(QStringLiteral("CALL 2/5 normalised to ") + number);

    // 5-6.
    m_controls->setRoomCall(numbers::isRoom(number) ? std::optional<QString>(number) : std::nullopt);
    // Video falls back to voice when the number is not an app extension. For example, video to
    // "8123" (a room) gives withVideo false and the log line below.
    const bool withVideo = video && numbers::canVideo(number);
    if (video && !withVideo)
        log(QStringLiteral("Video is only for calls between app users - calling ") + number
            + QStringLiteral(" as a voice call"));

    // 7-9.
    const QString target = numbers::callTarget(number, m_line->uri()->text());
    log(number == typed ? QStringLiteral("Calling ") + number
                        : QStringLiteral("Calling ") + number + QStringLiteral(" (typed as ") + typed + u')');
    log(withVideo ? QStringLiteral("CALL 3/5 requesting microphone + camera, building a video offer")
                  : QStringLiteral("CALL 3/5 requesting microphone + building the offer"));
    m_video->setVideo(withVideo);

    // 10.
    if (withVideo && m_pickCamera) {
        co_await m_pickCamera();
        if (!self || !m_line || !m_video)
            co_return;
    }

    // 11-13. The user agent captures with the call options itself. It
    // refuses while its transport is down: not an error, no call appears.
    CallOptions options;
    options.video = withVideo;
    SipUserAgent &ua = m_line->ua();
    const bool transportUp = ua.transportState() == TransportState::Connected;
    // A false return while the transport is down is not treated as a failure and falls through to
    // the 4/5 log line. Only a refusal while the transport is connected resets video and stops.
    if (!ua.call(target, options) && transportUp) {
        log(QStringLiteral("CALL failed at the stack: the call to ") + target + QStringLiteral(" could not be placed"));
        m_video->setVideo(false);
        co_return;
    }
    log(QStringLiteral("CALL 4/5 INVITE handed to the SIP stack"));
}

QCoro::Task<> primeMicrophone(MediaBackend &media)
{
    MediaConstraints constraints;
    constraints.audio = true;
    // Echo cancellation and video are off because only device access matters here; the tracks are
    // stopped right away.
    constraints.echoCancellation = false;
    constraints.video = false;
    const StreamResult result = co_await media.getUserMedia(constraints);
    if (!result.ok())
        co_return;
    for (const std::shared_ptr<MediaTrack> &track : result.stream->tracks())
        track->stop();
}

} // namespace tellwick
