#pragma once

// The main screen in an offscreen window, signed in to a line of the rig's
// Kamailio (tests/fixtures/with-kamailio).

#include "rigphone.h"
#include "statefixture.h"

namespace tellwick::testing {

struct RigScreen : StateFixture {
    explicit RigScreen(const QString &line) : StateFixture(MainScreenOptions{std::make_unique<Scheduler>()})
    {
        state->line()->ua().setExtraCaCertificates(rigCa());
        state->startUp();
        state->line()->server()->setText(rig("TELLWICK_RIG_WSS_URL"));
        state->line()->uri()->setText(aor(line));
        state->line()->user()->setText(line);
        state->line()->password()->setText(passwordOf(line));
        state->line()->connectLine();
    }
    ~RigScreen() { state->shutDown(); }

    bool registered() const
    {
        return QTest::qWaitFor([&] { return state->line()->registered(); }, 10'000);
    }
};

} // namespace tellwick::testing
