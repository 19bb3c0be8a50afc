#pragma once

#include <QString>

namespace tellwick {

class Scheduler;
class KeyValueStore;
class CredentialStore;
class MediaEngine;
class RoomFactory;
class SystemAppearance;

// The platform parts the main screen is given. The program passes the real
// ones; tests pass a manual scheduler and a store in a temporary folder.
struct AppServices {
    Scheduler *scheduler = nullptr;
    KeyValueStore *store = nullptr;
    CredentialStore *credentials = nullptr;
    MediaEngine *media = nullptr;
    SystemAppearance *appearance = nullptr;
    // The folder of the packaged sounds (ringtones/, dtmf/).
    QString sounds;
    // Makes the video rooms' connections; without one no room opens.
    RoomFactory *roomFactory = nullptr;
};

} // namespace tellwick
