#include "shell/appruntime.h"

#include "core/scheduler.h"
#include "media/deferredmedia.h"
#include "media/gst/gstmediabackend.h"
#include "media/mediaengine.h"
#include "rooms/livekitroom.h"
#include "shell/dialerpagestate.h"
#include "ui/systemappearance.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"

#include <QQuickWindow>
#include <QTimer>

#include <chrono>

namespace tellwick {

namespace {

using namespace std::chrono_literals;

// When no first frame is seen (no window, or one never exposed).
constexpr auto NoFrameStart = 3s;

} // namespace

AppRuntime::AppRuntime(const QString &serviceHost, const QString &sounds, QObject *parent)
    : QObject(parent)
    , m_scheduler(std::make_unique<Scheduler>())
    , m_store(std::make_unique<KeyValueStore>())
    , m_credentials(std::make_unique<CredentialStore>())
    , m_media(std::make_unique<MediaEngine>())
    , m_appearance(std::make_unique<SystemAppearance>())
{
    // The WebRTC engine, made after the first frame (GStreamer reads or
    // builds its plug-in registry first). Without GStreamer's WebRTC
    // elements calls still connect, without sound; the log says why.
    auto deferred = std::make_unique<DeferredMedia>([] { gst::GstMediaBackend::initialize(); },
                                                    [media = m_media.get()]() -> std::unique_ptr<MediaBackend> {
                                                        const QString problem = gst::GstMediaBackend::initialize();
                                                        if (!problem.isEmpty()) {
                                                            qWarning().noquote() << "No media engine, calls will be silent:" << problem;
                                                            return nullptr;
                                                        }
                                                        auto engine = std::make_unique<gst::GstMediaBackend>();
                                                        engine->setNativeLog([media](const NativeLogEvent &event) {
                                                            media->emitNativeLog(event);
                                                        });
                                                        return engine;
                                                    });
    m_deferred = deferred.get();
    m_media->setBackend(std::move(deferred));
    // Video rooms: LiveKit rooms whose captures come from the same engine
    // (and wait for it like a call's), played where calls play.
    rooms::LiveKitRoom::Engine roomEngine;
    roomEngine.media = m_deferred;
    roomEngine.audioSink = gst::GstMediaOptions::fromEnvironment().audioSink;
    m_roomFactory = std::make_unique<rooms::LiveKitRoomFactory>(roomEngine, *m_scheduler);

    AppServices services;
    services.scheduler = m_scheduler.get();
    services.store = m_store.get();
    services.credentials = m_credentials.get();
    services.media = m_media.get();
    services.appearance = m_appearance.get();
    services.sounds = sounds;
    services.roomFactory = m_roomFactory.get();
    m_state = std::make_unique<DialerPageState>(services, serviceHost);
}

void AppRuntime::startMediaAfterFirstFrame(QWindow *window)
{
    DeferredMedia *media = m_deferred;
    if (auto *view = qobject_cast<QQuickWindow *>(window)) {
        // frameSwapped comes from the render thread with some render loops.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(
            view, &QQuickWindow::frameSwapped, this,
            [media, once] {
                QObject::disconnect(*once);
                media->start();
            },
            Qt::QueuedConnection);
    }
    QTimer::singleShot(NoFrameStart, this, [media] { media->start(); });
}

AppRuntime::~AppRuntime()
{
    m_state.reset();
    m_store->flush();
}

} // namespace tellwick
