#pragma once

#include "shell/contact.h"

#include <QList>
#include <QString>

#include <optional>

// Who is on the other end of a call, as the call screen and the history name
// them.
namespace tellwick::callparty {

// The name of the first contact whose number matches: the digits of both
// numbers, compared on their last nine digits when both have at least six,
// else whole. None when the number has no digits or nothing matches.
std::optional<QString> contactNameFor(const QString &number, const QList<Contact> &contacts);
// "Withheld number" for an empty or anonymous identity; else the matching
// contact's name, else the trimmed identity.
QString displayFor(const QString &identity, const QList<Contact> &contacts);

} // namespace tellwick::callparty
