#pragma once

#include "media/peerconnection.h"
#include "records/hooks.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace tellwick {

class MediaEngine;
class SipUserAgent;

// The camera video calls use: the first one that is not an infrared
// face-recognition camera (its label says "IR" or "infrared"), else the
// first; -1 when there is none.
int chooseCamera(const QList<MediaDeviceInfo> &cameras);

// Lists the computer's cameras and makes the chosen one the SIP user agent's
// preferred camera, with a log line saying which. Never fails: a camera list
// that cannot be read is logged and the preferred camera stays as it was.
QCoro::Task<> pickDesktopCamera(MediaEngine &media, SipUserAgent &ua, LogWriter log);

} // namespace tellwick
