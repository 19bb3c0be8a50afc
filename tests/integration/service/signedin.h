#pragma once

// A main screen that speaks to the test's reference line service, signed in
// to its line 1001.

#include "refservicerig.h"

#include "line/lineconnection.h"
#include "service/lineapi.h"
#include "shell/dialerpagestate.h"
#include "ui/textfield.h"

namespace tellwick::testing {

// Trusts the test's CA for the line API and types line 1001's sign-in.
inline void signInToService(DialerPageState &state, const TestCa &ca)
{
    state.lineApi()->http().setTlsConfiguration(ca.trustOnlyThis());
    state.line()->user()->setText(QStringLiteral("1001"));
    state.line()->password()->setText(QStringLiteral("rig-1001-Pw"));
}

} // namespace tellwick::testing
