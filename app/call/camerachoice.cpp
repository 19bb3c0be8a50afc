/*
 * Chooses the camera for video calls and sets it as the SIP user agent's preferred camera, logging
 * the choice.
 */
#include "call/camerachoice.h"

#include "media/mediaengine.h"
#include "sip/sipuseragent.h"

#include <QPointer>
#include <QRegularExpression>

namespace tellwick {

int chooseCamera(const QList<MediaDeviceInfo> &cameras)
{
    // The pattern matches "IR" as a whole word or "infrared" anywhere, in any case. Labels
    // ["Integrated IR Camera", "Integrated Camera"] give 1. If every label matches, index 0 is
    // chosen. An empty list gives -1.
    static const QRegularExpression infrared(QStringLiteral("\\bIR\\b|infrared"), QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < cameras.size(); ++i)
        if (!infrared.match(cameras[i].label).hasMatch())
            return i;
    return cameras.isEmpty() ? -1 : 0;
}

QCoro::Task<> pickDesktopCamera(MediaEngine &media, SipUserAgent &uaRef, LogWriter log)
{
    QPointer<SipUserAgent> ua(&uaRef);
    auto listing = media.enumerateDevices();
    const DeviceListResult found = co_await std::move(listing);
    // The user agent may be destroyed while the device list is awaited. The QPointer catches that
    // before ua is used.
    if (!ua)
        co_return;
    if (!found.ok) {
        log(QStringLiteral("Could not list cameras: ") + found.error);
        co_return;
    }
    QList<MediaDeviceInfo> cameras;
    // Only video inputs are kept, so the chosen index refers to cameras.
    for (const MediaDeviceInfo &device : found.devices)
        if (device.kind == QLatin1String("videoinput"))
            cameras << device;
    const int chosen = chooseCamera(cameras);
    if (chosen < 0) {
        log(QStringLiteral("No camera found on this computer"));
        co_return;
    }
    ua->setPreferredCamera(cameras[chosen].deviceId);
    QStringList labels;
    for (const MediaDeviceInfo &camera : cameras)
        labels << camera.label;
    log(QStringLiteral("Camera: ") + cameras[chosen].label + QStringLiteral(" (found: ") + labels.join(QStringLiteral(", "))
        + u')');
}

} // namespace tellwick
