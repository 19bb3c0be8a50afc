#pragma once

#include "records/hooks.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace tellwick {

class CallSession;
class CallVideo;
class MediaEngine;

// The camera during a call: switching it off and on, flipping to the next
// camera, and asking the user before the far end's request to add video
// turns it on.
class CameraControls : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    // A request to add video waits for the user's answer.
    Q_PROPERTY(bool consentPending READ consentPending NOTIFY changed)
    Q_PROPERTY(QString consentText READ consentText NOTIFY changed)
public:
    using Answer = std::function<void(bool)>;
    // Chooses the camera a video call captures (never fails).
    using CameraPicker = std::function<QCoro::Task<>()>;

    CameraControls(CallSession &session, CallVideo &video, MediaEngine &media, CameraPicker pickCamera, LogWriter log,
                   MountedCheck mounted, QObject *parent = nullptr);

    // Mutes or unmutes the call's video (not its audio); nothing without a call.
    Q_INVOKABLE void toggleCamera();
    // Switches our camera's track to the next camera; nothing without local video.
    Q_INVOKABLE void switchCamera();

    // The far end asks to add video: the user is asked, and `answer` gets
    // true once the camera is chosen, false when the user declines (or the
    // question is dropped: the call ended, another request came while it
    // was asked). After "Not now" the call's later requests get false at
    // once, without asking.
    void askVideoConsent(Answer answer);
    bool consentPending() const { return bool(m_answer); }
    QString consentText() const { return m_consentText; }
    Q_INVOKABLE void acceptConsent();
    Q_INVOKABLE void declineConsent();
    // The call is over: drops an unanswered question, answering no without
    // a log line, and forgets the call's "Not now".
    void dropConsent();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> flip(QPointer<CameraControls> self);
    static QCoro::Task<> turnOn(QPointer<CameraControls> self, Answer answer);
    Answer takeAnswer();

    CallSession &m_session;
    CallVideo &m_video;
    MediaEngine &m_media;
    CameraPicker m_pickCamera;
    LogWriter m_log;
    MountedCheck m_mounted;
    Answer m_answer;
    QString m_consentName;
    QString m_consentText;
    bool m_declinedThisCall = false; // "Not now" was the answer during this call
};

} // namespace tellwick
