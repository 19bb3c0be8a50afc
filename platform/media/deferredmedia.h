#pragma once

#include "media/peerconnection.h"

#include <QObject>

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

namespace tellwick {

// A media backend whose engine is made after the program has started, so
// that loading the engine (its libraries, its plug-in registry) is not in
// front of the first frame.
//
// `prepare` is the slow part and must be safe on any thread: it runs once,
// on a worker thread after start(), or on the UI thread when something needs
// the engine at once (the UI thread then waits for the worker). `make` builds
// the engine on the UI thread once prepared; a null engine leaves calls to
// the signalling-only backend (no sound).
//
// What needs the engine at once (a peer connection, the check of an offer)
// makes it there and then. Captures and the device operations wait for it
// without blocking: they go on once start() has led to the engine.
class DeferredMedia final : public MediaBackend
{
public:
    using Prepare = std::function<void()>;
    using Make = std::function<std::unique_ptr<MediaBackend>()>;

    DeferredMedia(Prepare prepare, Make make);
    ~DeferredMedia() override;

    // Prepares on a worker thread; the engine is made on the UI thread when
    // that is done. Later calls change nothing.
    void start();
    bool ready() const { return m_engine != nullptr; }
    // The engine, made now (waiting for the worker) when it is not yet.
    MediaBackend &engine();

    QCoro::Task<StreamResult> getUserMedia(MediaConstraints constraints) override;
    std::unique_ptr<PeerConnection> createPeerConnection(const PeerOptions &options) override;
    QCoro::Task<DeviceListResult> enumerateDevices() override;
    QString refusesOffer(const QString &sdp) const override;
    QCoro::Task<QString> setMicrophoneMute(bool muted) override;
    QCoro::Task<QString> selectAudioOutput(QString deviceId) override;
    QCoro::Task<QString> switchCamera(std::shared_ptr<MediaTrack> track) override;
    // Kept until the engine exists; `changed` is called once when it comes,
    // since its devices are then known for the first time.
    void watchDevices(std::function<void()> changed) override;

private:
    struct ReadyAwaiter
    {
        DeferredMedia *media;
        bool await_ready() const noexcept { return media->m_engine != nullptr; }
        void await_suspend(std::coroutine_handle<> h) { media->m_waiting.push_back(h); }
        // False when the backend went before its engine came.
        bool await_resume() const noexcept { return media->m_engine != nullptr; }
    };
    ReadyAwaiter whenReady() { return ReadyAwaiter{this}; }
    void makeEngine();

    Prepare m_prepare;
    Make m_make;
    std::once_flag m_prepared;
    QThread *m_worker = nullptr;
    QObject m_receiver; // context of what the worker posts to the UI thread
    std::unique_ptr<MediaBackend> m_engine;
    std::vector<std::coroutine_handle<>> m_waiting;
    std::function<void()> m_devicesChanged;
};

} // namespace tellwick
