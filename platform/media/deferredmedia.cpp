/*
 * Defers making the media engine. start() runs the prepare step on a worker thread, which then
 * queues makeEngine to m_receiver's thread. Calls that need the engine at once (engine(),
 * createPeerConnection, refusesOffer) run prepare themselves through the shared once_flag, so they
 * wait if the worker is inside it. Coroutine operations suspend on whenReady and collect in
 * m_waiting. They are resumed by a queued call after makeEngine, or by the destructor with no
 * engine, and then return the noEngine message.
 */
#include "media/deferredmedia.h"

#include "media/signallingonlymedia.h"

#include <QThread>

#include <utility>

namespace tellwick {

DeferredMedia::DeferredMedia(Prepare prepare, Make make)
    : m_prepare(std::move(prepare))
    , m_make(std::move(make))
{
}

DeferredMedia::~DeferredMedia()
{
    // The worker's lambda captures this and may still be inside prepare, so it is joined before
    // anything is torn down.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
    // The engine's device watch is unhooked only if a callback was ever handed to it.
    if (m_engine && m_devicesChanged)
        m_engine->watchDevices(nullptr);
    // What still waits for the engine is told that there is none.
    m_engine.reset();
    // Handles resumed here see a null m_engine, so await_resume yields false and each waiting
    // operation returns noEngine.
    for (std::coroutine_handle<> h : std::exchange(m_waiting, {}))
        h.resume();
}

void DeferredMedia::start()
{
    // Once a worker exists, or the engine was already made on demand, later calls return here.
    if (m_worker || m_engine)
        return;
    m_worker = QThread::create([this] {
        // m_prepared is shared with makeEngine, so prepare runs at most once even if the UI thread
        // asks for the engine meanwhile.
        std::call_once(m_prepared, m_prepare);
        QMetaObject::invokeMethod(&m_receiver, [this] { makeEngine(); }, Qt::QueuedConnection);
    });
    m_worker->start();
}

MediaBackend &DeferredMedia::engine()
{
    makeEngine();
    return *m_engine;
}

void DeferredMedia::makeEngine()
{
    if (m_engine)
        return;
    // On the UI thread this blocks while the worker is inside prepare, and returns at once if it
    // has finished.
    std::call_once(m_prepared, m_prepare);
    // Both a missing Make and a null result fall back to SignallingOnlyMedia, so m_engine is never
    // null past this point.
    m_engine = m_make ? m_make() : nullptr;
    if (!m_engine)
        m_engine = std::make_unique<SignallingOnlyMedia>();
    if (m_devicesChanged) {
        m_engine->watchDevices(m_devicesChanged);
        // Queued, so the first report of the engine's devices reaches the watcher from the event
        // loop, once.
        QMetaObject::invokeMethod(&m_receiver, m_devicesChanged, Qt::QueuedConnection);
    }
    // Resumed from the event loop, never inside whatever made the engine
    // (a peer connection being made for a call, say).
    QMetaObject::invokeMethod(
        &m_receiver,
        [this] {
            for (std::coroutine_handle<> h : std::exchange(m_waiting, {}))
                h.resume();
        },
        Qt::QueuedConnection);
}

namespace {

const QString noEngine = QStringLiteral("the media engine is gone");

} // namespace

QCoro::Task<StreamResult> DeferredMedia::getUserMedia(MediaConstraints constraints)
{
    const bool ready = co_await whenReady();
    if (!ready)
        co_return StreamResult{nullptr, noEngine};
    co_return co_await m_engine->getUserMedia(std::move(constraints));
}

std::unique_ptr<PeerConnection> DeferredMedia::createPeerConnection(const PeerOptions &options)
{
    return engine().createPeerConnection(options);
}

QCoro::Task<DeviceListResult> DeferredMedia::enumerateDevices()
{
    const bool ready = co_await whenReady();
    if (!ready)
        co_return DeviceListResult{false, {}, noEngine};
    co_return co_await m_engine->enumerateDevices();
}

QString DeferredMedia::refusesOffer(const QString &sdp) const
{
    // Answering the offer needs the engine anyway: making it is no side
    // effect a caller could see.
    return const_cast<DeferredMedia *>(this)->engine().refusesOffer(sdp);
}

QCoro::Task<QString> DeferredMedia::setMicrophoneMute(bool muted)
{
    const bool ready = co_await whenReady();
    if (!ready)
        co_return noEngine;
    co_return co_await m_engine->setMicrophoneMute(muted);
}

QCoro::Task<QString> DeferredMedia::selectAudioOutput(QString deviceId)
{
    const bool ready = co_await whenReady();
    if (!ready)
        co_return noEngine;
    co_return co_await m_engine->selectAudioOutput(std::move(deviceId));
}

QCoro::Task<QString> DeferredMedia::switchCamera(std::shared_ptr<MediaTrack> track)
{
    const bool ready = co_await whenReady();
    if (!ready)
        co_return noEngine;
    co_return co_await m_engine->switchCamera(std::move(track));
}

void DeferredMedia::watchDevices(std::function<void()> changed)
{
    m_devicesChanged = std::move(changed);
    // Before the engine exists the callback is only stored; makeEngine hands it over and calls it
    // once.
    if (m_engine)
        m_engine->watchDevices(m_devicesChanged);
}

} // namespace tellwick
