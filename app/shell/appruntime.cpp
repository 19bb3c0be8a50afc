#include "shell/appruntime.h"

#include "core/scheduler.h"
#include "media/gst/gstmediabackend.h"
#include "media/mediaengine.h"
#include "shell/dialerpagestate.h"
#include "ui/systemappearance.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"

namespace tellwick {

AppRuntime::AppRuntime(const QString &serviceHost, const QString &sounds, QObject *parent)
    : QObject(parent)
    , m_scheduler(std::make_unique<Scheduler>())
    , m_store(std::make_unique<KeyValueStore>())
    , m_credentials(std::make_unique<CredentialStore>())
    , m_media(std::make_unique<MediaEngine>())
    , m_appearance(std::make_unique<SystemAppearance>())
{
    // The WebRTC engine. Without GStreamer's WebRTC elements calls still
    // connect, without sound; the log says why.
    const QString problem = gst::GstMediaBackend::initialize();
    if (problem.isEmpty()) {
        auto engine = std::make_unique<gst::GstMediaBackend>();
        engine->setNativeLog([media = m_media.get()](const NativeLogEvent &event) { media->emitNativeLog(event); });
        m_media->setBackend(std::move(engine));
    } else {
        qWarning().noquote() << "No media engine, calls will be silent:" << problem;
    }

    AppServices services;
    services.scheduler = m_scheduler.get();
    services.store = m_store.get();
    services.credentials = m_credentials.get();
    services.media = m_media.get();
    services.appearance = m_appearance.get();
    services.sounds = sounds;
    m_state = std::make_unique<DialerPageState>(services, serviceHost);
}

AppRuntime::~AppRuntime()
{
    m_state.reset();
    m_store->flush();
}

} // namespace tellwick
