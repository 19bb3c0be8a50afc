/*
 * Places outgoing calls from the dialer's state and warms up the microphone. placeOutgoingCall()
 * takes the line and log from the root state and reconnects if the line is unregistered. It then
 * normalises the keypad number, decides between voice and video, picks a camera for video, and
 * hands the call to the user agent, logging numbered "CALL n/5" steps. After each co_await it
 * checks the QPointer to the root and stops if the root is gone.
 */
#include "line/outgoingcall.h"

#include "line/camerachoice.h"
#include "line/callvideo.h"
#include "line/dialling.h"
#include "line/incallcontrols.h"
#include "line/lineconnection.h"
#include "line/numberrules.h"
#include "media/mediaengine.h"
#include "media/peerconnection.h"
#include "shell/activitylog.h"
#include "shell/dialerpagestate.h"
#include "sip/sipuseragent.h"

#include <QPointer>

namespace tellwick {

QCoro::Task<> placeOutgoingCall(DialerPageState &rootRef, bool video)
{
    QPointer<DialerPageState> root(&rootRef);
    LineConnection *line = root->line();
    ActivityLog *log = root->log();

    // 1. A line that is not registered reconnects first. The wait ends once
    // the user agent has started, usually before the registration arrives.
    if (!line->registered()) {
        log->write(QStringLiteral("Not registered yet - reconnecting before this call can go out"));
        line->setStatus(QStringLiteral("Reconnecting…"));
        co_await line->connect();
        if (!root)
            co_return;
        // connect() does not wait for registration, so this is often still false; the call is then
        // dropped and must be dialled again.
        if (!root->line()->registered()) {
            root->log()->write(QStringLiteral("Still not registered. Check the connection and try again."));
            co_return;
        }
    }

    // 2-4.
    log->write(QStringLiteral("CALL 1/5 dial pressed"));
    const QString typed = root->dialling()->number()->text().trimmed();
    const QString number = numbers::normalise(typed);
    // A number that normalises to nothing ends the call attempt before any media or SIP work
    // starts.
    if (number.isEmpty()) {
        log->write(QStringLiteral("CALL aborted - nothing to dial"));
        co_return;
    }
    log->write(QStringLiteral("CALL 2/5 normalised to ") + number);

    // 5-6.
    root->controls()->setRoomCall(numbers::isRoom(number) ? std::optional<QString>(number) : std::nullopt);
    // Video needs both the request and a number that allows it. For example, asking for video to a
    // number that canVideo() rejects places a voice call and logs why.
    const bool withVideo = video && numbers::canVideo(number);
    if (video && !withVideo)
        log->write(QStringLiteral("Video is only for calls between app users - calling ") + number
                   + QStringLiteral(" as a voice call"));

    // 7-9.
    const QString target = numbers::callTarget(number, line->uri()->text());
    // The typed form is logged only when normalising changed it.
    log->write(number == typed ? QStringLiteral("Calling ") + number
                               : QStringLiteral("Calling ") + number + QStringLiteral(" (typed as ") + typed + u')');
    log->write(withVideo ? QStringLiteral("CALL 3/5 requesting microphone + camera, building a video offer")
                         : QStringLiteral("CALL 3/5 requesting microphone + building the offer"));
    root->video()->setVideo(withVideo);

    // 10.
    if (withVideo) {
        co_await pickDesktopCamera(*root);
        if (!root)
            co_return;
    }

    // 11-13. The user agent captures with the call options itself. It
    // refuses while its transport is down: not an error, no call appears.
    CallOptions options;
    options.video = withVideo;
    SipUserAgent &ua = root->line()->ua();
    const bool transportUp = ua.transportState() == TransportState::Connected;
    if (!ua.call(target, options) && transportUp) {
        log->write(QStringLiteral("CALL failed at the stack: the call to ") + target + QStringLiteral(" could not be placed"));
        // The video flag set above is turned off again, so the call screen does not stay in video
        // mode after a failed placement.
        root->video()->setVideo(false);
        co_return;
    }
    log->write(QStringLiteral("CALL 4/5 INVITE handed to the SIP stack"));
}

QCoro::Task<> primeMicrophone(MediaBackend &media)
{
    // Audio only, with echo cancellation off. The stream is opened only to get the device ready.
    MediaConstraints constraints;
    constraints.audio = true;
    constraints.echoCancellation = false;
    constraints.video = false;
    const StreamResult result = co_await media.getUserMedia(constraints);
    // A failed request ends quietly, with nothing to stop.
    if (!result.ok())
        co_return;
    // Stopping every track right away releases the microphone again.
    for (const std::shared_ptr<MediaTrack> &track : result.stream->tracks())
        track->stop();
}

} // namespace tellwick
