#pragma once

#include <QString>

// How typed numbers become dialling targets: extensions and conference rooms
// as typed, SIP addresses untouched, everything else in international form
// (numbers without a country code are Irish).
namespace tellwick::numbers {

// The one dialling target for what was typed; empty when there is nothing to
// dial. Characters other than digits and "+" are dropped; no length or
// validity check follows.
QString normalise(const QString &typed);
// Two to five digits and nothing else.
bool isExtension(const QString &normalised);
// A conference room: 8000 to 8999.
bool isRoom(const QString &normalised);
// Video goes only to the business's own app lines: extensions that are not
// rooms, service numbers (a leading 6) or emergency numbers.
bool canVideo(const QString &normalised);
// The SIP target for a normalised number: a SIP address as it is, else
// "sip:" + number + "@" + the domain of the line's SIP address (the part after
// its last "@", or the whole address when it has none).
QString callTarget(const QString &normalised, const QString &lineUri);

} // namespace tellwick::numbers
