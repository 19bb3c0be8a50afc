#pragma once

#include <QString>

namespace tellwick {

// The per-user store file: $XDG_CONFIG_HOME/tellwick-softphone/store.json,
// with XDG_CONFIG_HOME defaulting to ~/.config (a relative or empty
// XDG_CONFIG_HOME is ignored).
QString defaultStorePath();

} // namespace tellwick
