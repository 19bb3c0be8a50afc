#include "media/mediaengine.h"

#include "media/signallingonlymedia.h"

namespace tellwick {

MediaEngine::MediaEngine(QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<SignallingOnlyMedia>())
{
}

MediaEngine::~MediaEngine() = default;

void MediaEngine::setBackend(std::unique_ptr<MediaBackend> backend)
{
    m_backend = std::move(backend);
}

QCoro::Task<DeviceListResult> MediaEngine::enumerateDevices()
{
    return m_backend->enumerateDevices();
}

void MediaEngine::setNativeLogOutput(Printer printer, Output output, NativeLogEvent::Level minimum)
{
    m_printer = std::move(printer);
    m_output = std::move(output);
    m_minimum = minimum;
}

void MediaEngine::emitNativeLog(const NativeLogEvent &event)
{
    if (!m_printer || !m_output || event.level < m_minimum)
        return;
    m_output(m_printer(event));
}

} // namespace tellwick
