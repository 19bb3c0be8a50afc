#pragma once

#include "shell/appservices.h"

#include <QObject>

class QWindow;

#include <memory>

namespace tellwick {

class CredentialStore;
class DeferredMedia;
class DialerPageState;
class KeyValueStore;
class MediaEngine;
class RoomFactory;
class Scheduler;
class SystemAppearance;

// Owns the platform parts and the main screen state for the life of the
// program. Members are destroyed in reverse order, so the state goes before
// the parts it uses.
class AppRuntime : public QObject
{
    Q_OBJECT
public:
    // `sounds`: the folder of the packaged sounds.
    AppRuntime(const QString &serviceHost, const QString &sounds, QObject *parent = nullptr);
    ~AppRuntime() override;

    DialerPageState *state() const { return m_state.get(); }

    // Starts the media engine (GStreamer, its plug-ins, the DTLS
    // certificate) once `window` has shown its first frame, or a few
    // seconds from now when no frame comes; a call made sooner starts it
    // itself.
    void startMediaAfterFirstFrame(QWindow *window);

private:
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<CredentialStore> m_credentials;
    std::unique_ptr<MediaEngine> m_media;
    DeferredMedia *m_deferred = nullptr; // m_media's backend
    std::unique_ptr<SystemAppearance> m_appearance;
    std::unique_ptr<RoomFactory> m_roomFactory;
    std::unique_ptr<DialerPageState> m_state;
};

} // namespace tellwick
