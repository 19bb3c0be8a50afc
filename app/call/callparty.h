#pragma once

#include "records/contact.h"

#include <QString>

// Who is on the other end of a call, as the call screen and the history name
// them.
namespace tellwick::callparty {

// "Withheld number" for an empty or anonymous identity; else the phone
// book's name for it, else the trimmed identity.
QString displayFor(const QString &identity, const NameLookup &nameFor);

} // namespace tellwick::callparty
