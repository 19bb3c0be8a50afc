#pragma once

namespace tellwick {

// Registers the application's QML modules (compiled into this library) with
// the QML type system. Safe to call more than once.
void registerQmlModules();

} // namespace tellwick
