/*
 * Passes device operations through to a replaceable backend, the signalling-only one until another
 * is set. The backend's device watch runs only while devicesChanged has receivers: connecting or
 * disconnecting that signal queues one updateDeviceWatch, which compares isSignalConnected with
 * m_watching and starts or stops the watch. Diagnostic events go out through the installed printer
 * and output.
 */
#include "media/mediaengine.h"

#include "media/signallingonlymedia.h"

#include <QMetaMethod>

#include <utility>

namespace tellwick {

MediaEngine::MediaEngine(QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<SignallingOnlyMedia>())
{
}

// The watch callback captures this, so it is cleared before the engine goes.
MediaEngine::~MediaEngine()
{
    if (m_watching)
        m_backend->watchDevices(nullptr);
}

void MediaEngine::setBackend(std::unique_ptr<MediaBackend> backend)
{
    // The old backend's callback is cleared before that backend is destroyed. With m_watching
    // false, the update below registers with the new backend if devicesChanged still has
    // receivers.
    if (m_watching)
        m_backend->watchDevices(nullptr);
    m_watching = false;
    m_backend = std::move(backend);
    updateDeviceWatch();
}

QCoro::Task<DeviceListResult> MediaEngine::enumerateDevices()
{
    return m_backend->enumerateDevices();
}

QCoro::Task<QString> MediaEngine::setMicrophoneMute(bool muted)
{
    return m_backend->setMicrophoneMute(muted);
}

QCoro::Task<QString> MediaEngine::selectAudioOutput(QString deviceId)
{
    return m_backend->selectAudioOutput(std::move(deviceId));
}

QCoro::Task<QString> MediaEngine::switchCamera(std::shared_ptr<MediaTrack> track)
{
    return m_backend->switchCamera(std::move(track));
}

// Both run with a lock of QObject's held, so they cannot ask who is
// connected: the watch is updated once control is back in the event loop.
void MediaEngine::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&MediaEngine::devicesChanged))
        scheduleDeviceWatch();
}

void MediaEngine::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method: a disconnect of everything.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&MediaEngine::devicesChanged))
        scheduleDeviceWatch();
}

void MediaEngine::scheduleDeviceWatch()
{
    // Several connects or disconnects before the queued call runs cost only one update.
    if (std::exchange(m_watchUpdatePending, true))
        return;
    QMetaObject::invokeMethod(this, [this] { updateDeviceWatch(); }, Qt::QueuedConnection);
}

void MediaEngine::updateDeviceWatch()
{
    m_watchUpdatePending = false;
    const bool wanted = isSignalConnected(QMetaMethod::fromSignal(&MediaEngine::devicesChanged));
    // A null backend gets no watch, and m_watching stays false, so a later setBackend starts one.
    if (wanted == m_watching || !m_backend)
        return;
    m_watching = wanted;
    if (wanted)
        m_backend->watchDevices([this] { Q_EMIT devicesChanged(); });
    else
        m_backend->watchDevices(nullptr);
}

void MediaEngine::setNativeLogOutput(Printer printer, Output output, NativeLogEvent::Level minimum)
{
    m_printer = std::move(printer);
    m_output = std::move(output);
    m_minimum = minimum;
}

void MediaEngine::emitNativeLog(const NativeLogEvent &event)
{
    // With minimum Warning, Info and Debug events are dropped. Nothing is delivered until both
    // functions are set.
    if (!m_printer || !m_output || event.level < m_minimum)
        return;
    m_output(m_printer(event));
}

} // namespace tellwick
