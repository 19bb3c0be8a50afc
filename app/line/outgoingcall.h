#pragma once

#include <QCoro/QCoroTask>

namespace tellwick {

class DialerPageState;
class MediaBackend;

// Places a call to the number on the keypad through the line's user agent,
// reconnecting first when the line is not registered, and writes the
// numbered "CALL n/5" trail to the activity log. Never fails: every problem
// ends up in the log.
QCoro::Task<> placeOutgoingCall(DialerPageState &root, bool video);

// Opens the microphone once and closes it again, so the first call does not
// wait for the device. Every failure is ignored.
QCoro::Task<> primeMicrophone(MediaBackend &media);

} // namespace tellwick
