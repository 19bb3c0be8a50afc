#pragma once

// What baresip hears of our 440 Hz microphone tone, for the tests that hold,
// mute or resume a call with it.

#include "baresip.h"
#include "soundcheck.h"

#include <QTest>

namespace tellwick::testing {

// Seconds of our 440 Hz that baresip has decoded so far (its dump, read
// while it is still being written).
inline double heardOurTone(const Baresip &far)
{
    return stretchesWithTone(readWav(far.heardFile()), 440) / 10.0;
}

// Baresip stops hearing our tone: at most 0.2 s more of it over 2 s (what
// was on its way when the change came). Empty when so, else what it heard.
inline QString silenceAt(const Baresip &far)
{
    QTest::qWait(600);
    const double before = heardOurTone(far);
    QTest::qWait(2000);
    const double heard = heardOurTone(far) - before;
    return heard <= 0.2 ? QString() : QStringLiteral("baresip heard %1 s of our tone").arg(heard);
}

// Baresip hears another second of our tone within 10 s.
inline bool toneComesBackAt(const Baresip &far)
{
    const double before = heardOurTone(far);
    return QTest::qWaitFor([&] { return heardOurTone(far) >= before + 1.0; }, 10000);
}

} // namespace tellwick::testing
