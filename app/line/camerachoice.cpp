/*
 * Chooses the camera for a video call: the devices are listed, narrowed to video inputs, and the
 * first one not labelled as infrared becomes the user agent's preferred camera. The choice and
 * every camera found are written to the log.
 */
#include "line/camerachoice.h"

#include "line/lineconnection.h"
#include "media/mediaengine.h"
#include "shell/activitylog.h"
#include "shell/dialerpagestate.h"
#include "sip/sipuseragent.h"

#include <QPointer>
#include <QRegularExpression>

namespace tellwick {

int chooseCamera(const QList<MediaDeviceInfo> &cameras)
{
    // Matches "IR" as a whole word or "infrared" anywhere, in any case, so "Integrated IR Camera"
    // is skipped but "Mirror Cam" is not.
    static const QRegularExpression infrared(QStringLiteral("\\bIR\\b|infrared"), QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < cameras.size(); ++i)
        if (!infrared.match(cameras[i].label).hasMatch())
            return i;
    // Reached only when every camera looks infrared, and then the first is used anyway; -1 means
    // there were no cameras.
    return cameras.isEmpty() ? -1 : 0;
}

QCoro::Task<> pickDesktopCamera(DialerPageState &rootRef)
{
    // The listing is awaited, so the root is guarded and the coroutine stops without touching it
    // if it goes away meanwhile.
    QPointer<DialerPageState> root(&rootRef);
    auto listing = rootRef.media().enumerateDevices();
    const DeviceListResult found = co_await std::move(listing);
    if (!root)
        co_return;
    if (!found.ok) {
        root->log()->write(QStringLiteral("Could not list cameras: ") + found.error);
        co_return;
    }
    QList<MediaDeviceInfo> cameras;
    for (const MediaDeviceInfo &device : found.devices)
        if (device.kind == QLatin1String("videoinput"))
            cameras << device;
    const int chosen = chooseCamera(cameras);
    if (chosen < 0) {
        root->log()->write(QStringLiteral("No camera found on this computer"));
        co_return;
    }
    root->line()->ua().setPreferredCamera(cameras[chosen].deviceId);
    QStringList labels;
    for (const MediaDeviceInfo &camera : cameras)
        labels << camera.label;
    root->log()->write(QStringLiteral("Camera: ") + cameras[chosen].label + QStringLiteral(" (found: ")
                       + labels.join(QStringLiteral(", ")) + u')');
}

} // namespace tellwick
