/*
 * Carries out the call screen's camera actions and holds the question the user is asked when the
 * far end wants to add video. toggleCamera mutes or unmutes the call's video right away. flip
 * awaits the media engine's camera switch. askVideoConsent keeps at most one pending answer
 * callback, which acceptConsent, declineConsent or dropConsent settle through takeAnswer.
 */
#include "call/cameracontrols.h"

#include "call/callsession.h"
#include "call/callvideo.h"
#include "media/mediaengine.h"

namespace tellwick {

CameraControls::CameraControls(CallSession &session, CallVideo &video, MediaEngine &media, CameraPicker pickCamera,
                               LogWriter log, MountedCheck mounted, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_video(video)
    , m_media(media)
    , m_pickCamera(std::move(pickCamera))
    , m_log(std::move(log))
    , m_mounted(std::move(mounted))
{
}

void CameraControls::toggleCamera()
{
    ActiveCall *call = m_session.call();
    if (!call)
        return;
    // The wanted state is the opposite of what CallVideo shows. CallVideo changes only after the
    // call accepts the mute or unmute, so a failure leaves the screen as it was.
    const bool off = !m_video.cameraOff();
    const QString error = off ? call->mute(false, true) : call->unmute(false, true);
    if (!error.isEmpty()) {
        m_log(QStringLiteral("Could not switch the camera: ") + error);
        return;
    }
    m_video.setCameraOff(off);
    m_log(off ? QStringLiteral("Camera off") : QStringLiteral("Camera on"));
}

void CameraControls::switchCamera()
{
    // The task is not awaited. The QPointer it receives lets the coroutine see whether this object
    // is gone after it resumes.
    QCoro::Task<> running = flip(this);
    Q_UNUSED(running) // runs on by itself
}

QCoro::Task<> CameraControls::flip(QPointer<CameraControls> self)
{
    const std::shared_ptr<MediaStream> local = self->m_video.localStream();
    if (!local)
        co_return;
    const auto tracks = local->videoTracks();
    if (tracks.empty())
        co_return;
    const QString error = co_await self->m_media.switchCamera(tracks.front());
    // self is checked only after the await. Before the first suspension the coroutine runs
    // synchronously inside switchCamera.
    if (self && !error.isEmpty())
        self->m_log(QStringLiteral("Could not flip the camera: ") + error);
}

void CameraControls::askVideoConsent(Answer answer)
{
    // When the screen is not mounted, the request is refused at once without asking.
    if (!m_mounted()) {
        answer(false);
        return;
    }
    // "Not now" holds for the rest of the call: the far end cannot ask
    // until the user gives in.
    if (m_declinedThisCall) {
        m_log(QStringLiteral("Camera left off: asked again after \"Not now\""));
        answer(false);
        return;
    }
    // A newer request takes the place of one still asked about; the
    // question on screen stays as it is.
    if (m_answer) {
        // The older callback is called with false and the newer one takes its place. The name and
        // text stay those of the first request.
        std::exchange(m_answer, std::move(answer))(false);
        return;
    }
    const QString name = m_session.remoteName().isEmpty() ? QStringLiteral("The other person") : m_session.remoteName();
    m_answer = std::move(answer);
    m_consentName = name;
    m_consentText = name + QStringLiteral(" wants to add video to this call.");
    Q_EMIT changed();
}

CameraControls::Answer CameraControls::takeAnswer()
{
    // Empties m_answer and clears the text, emitting changed only when a question was pending, so
    // a second accept or decline does nothing.
    Answer answer = std::exchange(m_answer, nullptr);
    if (answer) {
        m_consentText.clear();
        Q_EMIT changed();
    }
    return answer;
}

void CameraControls::acceptConsent()
{
    Answer answer = takeAnswer();
    if (!answer)
        return;
    m_log(QStringLiteral("Camera turned on for ") + m_consentName);
    QCoro::Task<> running = turnOn(this, std::move(answer));
    Q_UNUSED(running) // runs on by itself
}

QCoro::Task<> CameraControls::turnOn(QPointer<CameraControls> self, Answer answer)
{
    // answer(true) is called on every path. Setting video and starting statistics happen only if
    // the screen is still mounted and this object still exists after the camera is picked.
    if (self->m_mounted()) {
        co_await self->m_pickCamera();
        if (self && self->m_mounted()) {
            self->m_video.setVideo(true);
            self->m_video.startStatistics();
        }
    }
    answer(true);
}

void CameraControls::declineConsent()
{
    if (Answer answer = takeAnswer()) {
        m_declinedThisCall = true;
        m_log(QStringLiteral("Camera left off"));
        answer(false);
    }
}

void CameraControls::dropConsent()
{
    // The "Not now" flag is cleared even when no question is pending, so the next call can ask
    // again.
    m_declinedThisCall = false;
    if (Answer answer = takeAnswer())
        answer(false);
}

} // namespace tellwick
