#pragma once

#include "shell/appservices.h"

#include <QObject>

#include <memory>

namespace tellwick {

class CredentialStore;
class DialerPageState;
class KeyValueStore;
class MediaEngine;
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

private:
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<CredentialStore> m_credentials;
    std::unique_ptr<MediaEngine> m_media;
    std::unique_ptr<SystemAppearance> m_appearance;
    std::unique_ptr<DialerPageState> m_state;
};

} // namespace tellwick
