#pragma once

#include "records/hooks.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>

namespace tellwick {

class CallVideo;
class InCallControls;
class LineConnection;
class MediaBackend;

// Places calls to the number on the keypad through the line's user agent,
// reconnecting first when the line is not registered, and writes the
// numbered "CALL n/5" trail to the activity log. Never fails: every problem
// ends up in the log.
class OutgoingCalls : public QObject
{
    Q_OBJECT
public:
    // The number as typed, read when the call goes out.
    using NumberSource = std::function<QString()>;
    // Chooses the camera for a video call (pickDesktopCamera).
    using CameraPicker = std::function<QCoro::Task<>()>;

    OutgoingCalls(LineConnection &line, InCallControls &controls, CallVideo &video, NumberSource number,
                  CameraPicker pickCamera, LogWriter log, QObject *parent = nullptr);

    QCoro::Task<> placeCall(bool video);

private:
    QPointer<LineConnection> m_line;
    QPointer<InCallControls> m_controls;
    QPointer<CallVideo> m_video;
    NumberSource m_number;
    CameraPicker m_pickCamera;
    LogWriter m_log;
};

// Opens the microphone once and closes it again, so the first call does not
// wait for the device. Every failure is ignored.
QCoro::Task<> primeMicrophone(MediaBackend &media);

} // namespace tellwick
