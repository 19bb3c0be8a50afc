#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "media/peerconnection.h"

#include <functional>
#include <memory>

namespace tellwick {

// One event of the media engine's own diagnostic log.
struct NativeLogEvent {
    enum Level { Trace, Debug, Info, Warning, Error };
    Level level = Info;
    QString message;
};

// The media engine the line and rooms drive. Until the WebRTC backend lands
// it knows no devices and emits no diagnostics.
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

    // Routes the engine's diagnostics at `minimum` level and above: each event
    // is turned into lines by `printer` and handed to `output`.
    void setNativeLogOutput(Printer printer, Output output, NativeLogEvent::Level minimum);
    // Delivers one diagnostic event through the installed printer and output.
    void emitNativeLog(const NativeLogEvent &event);

private:
    std::unique_ptr<MediaBackend> m_backend;
    Printer m_printer;
    Output m_output;
    NativeLogEvent::Level m_minimum = NativeLogEvent::Info;
};

// A surface a call's video is drawn on.
class VideoSurface : public QObject
{
    Q_OBJECT
public:
    explicit VideoSurface(QObject *parent = nullptr) : QObject(parent) {}
    void prepare() { m_prepared = true; }
    void release() { m_prepared = false; }
    bool isPrepared() const { return m_prepared; }

private:
    bool m_prepared = false;
};

} // namespace tellwick
