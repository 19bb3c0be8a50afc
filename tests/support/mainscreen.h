#pragma once

// The main screen state on the services it runs on, in a throwaway folder:
// what every test fixture that drives the main screen starts from.

#include "core/scheduler.h"
#include "media/mediaengine.h"
#include "media/peerconnection.h"
#include "records/activitylog.h"
#include "shell/appservices.h"
#include "shell/dialerpagestate.h"
#include "ui/systemappearance.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

namespace tellwick::testing {

struct MainScreenOptions {
    // A manual clock at 10:00 on 16 December 2026 unless given.
    std::unique_ptr<Scheduler> clock;
    QString serviceHost = QStringLiteral("voice.example.com");
    // The store file; one of its own in `dir` when empty.
    QString storePath;
    // The media engine's backend; the signalling-only one when null.
    std::unique_ptr<MediaBackend> media;
    // Makes the video rooms; none: no room opens.
    RoomFactory *roomFactory = nullptr;
};

struct MainScreen {
    MainScreen() : MainScreen(MainScreenOptions{}) {}
    explicit MainScreen(MainScreenOptions options)
        : clock(options.clock ? std::move(options.clock) : manualClock(QTime(10, 0)))
        , store(options.storePath.isEmpty() ? dir.filePath(QStringLiteral("store.json")) : options.storePath)
    {
        // The line keeps a reference to the backend: it is set before the state exists.
        if (options.media)
            media.setBackend(std::move(options.media));
        // The build's packaged sounds.
        AppServices services{clock.get(), &store, &credentials, &media, &appearance,
                             qEnvironmentVariable("TELLWICK_BUILD_DIR") + QStringLiteral("/data/kestrel_assets"),
                             options.roomFactory};
        state = std::make_unique<DialerPageState>(services, options.serviceHost);
        state->log()->setEchoEnabled(false);
    }

    static std::unique_ptr<Scheduler> manualClock(QTime at)
    {
        return Scheduler::manual(QDateTime(QDate(2026, 12, 16), at));
    }

    QTemporaryDir dir;
    std::unique_ptr<Scheduler> clock;
    KeyValueStore store;
    CredentialStore credentials;
    MediaEngine media;
    SystemAppearance appearance;
    std::unique_ptr<DialerPageState> state;
};

} // namespace tellwick::testing
