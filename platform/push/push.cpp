#include "push/push.h"

#include "push/alerts.h"

namespace tellwick::push {

PushState &state()
{
    static PushState s;
    return s;
}

bool isChatPush(const QVariantMap &data)
{
    return data.value(QStringLiteral("twk")).toString() == QLatin1String("msg");
}

// The desktop build carries no push service: setting one up fails, which is
// what marks push as failed so nothing is tried again.
static bool setUpPushService()
{
    return false;
}

void registerPushEarly()
{
    if (setUpPushService())
        state().ready = true;
}

void initPush()
{
    PushState &s = state();
    if (s.ready || s.failed)
        return;
    if (setUpPushService())
        s.ready = true;
    else
        s.failed = true;
}

QCoro::Task<std::optional<QString>> pushToken()
{
    initPush();
    co_return std::nullopt; // no push service, no token
}

void onPushTokenRefresh(TokenHandler handler)
{
    PushState &s = state();
    if (!s.ready || s.refreshSubscribed || !handler)
        return;
    s.refreshSubscribed = true;
}

void setWakeUpHook(WakeUpHook hook)
{
    state().wakeUp = std::move(hook);
}

void setChatPushHook(ChatPushHook hook)
{
    state().chatPush = std::move(hook);
}

void route(const QVariantMap &data)
{
    PushState &s = state();
    if (isChatPush(data)) {
        if (s.chatPush)
            s.chatPush(data);
    } else if (s.wakeUp) {
        s.wakeUp();
    }
}

void backgroundHandler(const QVariantMap &data)
{
    if (isChatPush(data))
        alerts::showMessageAlertFromBackground(data.value(QStringLiteral("conversation_id")).toString());
    else
        alerts::showIncomingCallAlertFromBackground();
}

} // namespace tellwick::push
