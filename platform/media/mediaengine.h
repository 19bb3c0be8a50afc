#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "media/peerconnection.h"
#include "media/videosurface.h"

#include <functional>
#include <memory>

namespace tellwick {

// One event of the media engine's own diagnostic log.
struct NativeLogEvent {
    enum Level { Trace, Debug, Info, Warning, Error };
    Level level = Info;
    QString message;
};

// The media engine the line and rooms drive: the backend that makes captures
// and peer connections, the device operations and the engine's diagnostics.
class MediaEngine : public QObject
{
    Q_OBJECT
public:
    using Printer = std::function<QStringList(const NativeLogEvent &)>;
    using Output = std::function<void(const QStringList &lines)>;

    explicit MediaEngine(QObject *parent = nullptr);
    ~MediaEngine() override;

    // Captures and peer connections of calls: the signalling-only backend (a
    // fixed SDP, no sound) until the program sets the WebRTC engine. The line
    // keeps a reference to the backend, so it is set before the main screen
    // state is made.
    MediaBackend &backend() { return *m_backend; }
    void setBackend(std::unique_ptr<MediaBackend> backend);

    // The backend's devices.
    QCoro::Task<DeviceListResult> enumerateDevices();
    // Device-level operations of the backend; each answers with an error
    // text for the activity log, empty on success.
    // Microphone mute at the device for every capture, now and later.
    QCoro::Task<QString> setMicrophoneMute(bool muted);
    // Where the audio of all calls plays (an "audiooutput" device id).
    QCoro::Task<QString> selectAudioOutput(QString deviceId);
    // The next camera for a local video track.
    QCoro::Task<QString> switchCamera(std::shared_ptr<MediaTrack> track);

    // Routes the engine's diagnostics at `minimum` level and above: each event
    // is turned into lines by `printer` and handed to `output`.
    void setNativeLogOutput(Printer printer, Output output, NativeLogEvent::Level minimum);
    // Delivers one diagnostic event through the installed printer and output.
    void emitNativeLog(const NativeLogEvent &event);

Q_SIGNALS:
    // A capture or playback device came or went. The backend watches the
    // devices only while something is connected here.
    void devicesChanged();

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void scheduleDeviceWatch();
    void updateDeviceWatch();
    bool m_watching = false;
    bool m_watchUpdatePending = false;
    std::unique_ptr<MediaBackend> m_backend;
    Printer m_printer;
    Output m_output;
    NativeLogEvent::Level m_minimum = NativeLogEvent::Info;
};

} // namespace tellwick
