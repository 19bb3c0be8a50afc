#pragma once

// The line settings of one signed-in line against a reference line service
// of the test's own (LineRig).

#include "../service/linerig.h"

#include "settings/linesettings.h"

namespace tellwick::testing {

struct SettingsRig : LineRig {
    SettingsRig(const TestCa &ca, const SeedJson &seed,
                const QString &user = QStringLiteral("1001"))
        : LineRig(ca, seed, user),
                settings(std::make_unique<LineSettings>(*api, *store, logWriter(), mountedCheck()))
    {}

    AnswerMode &mode() { return *settings->answerMode(); }
    TransferSettings &transfer() { return *settings->transfer(); }
    BusinessBrand &brand() { return settings->brand(); }

    std::unique_ptr<LineSettings> settings;
};

} // namespace tellwick::testing
