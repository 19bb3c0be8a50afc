#pragma once

// Wake-up pushes. Phones set up a push service at start and publish its token
// in the registration; the desktop has no push service, so every operation here
// completes quietly, push never becomes ready and no token ever arrives.

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tellwick::push {

using WakeUpHook = std::function<void()>;
using ChatPushHook = std::function<void(const QVariantMap &data)>;
using TokenHandler = std::function<void(const QString &token)>;

// The process-wide push state.
struct PushState {
    bool ready = false;            // the push service was set up
    bool failed = false;           // set-up failed once; not tried again
    bool refreshSubscribed = false;
    WakeUpHook wakeUp;
    ChatPushHook chatPush;
};
PushState &state();

// A push whose data member "twk" is "msg" is a chat push; any other wakes the
// line for an incoming call.
bool isChatPush(const QVariantMap &data);

// Run by the program entry before the UI starts. Never fails.
void registerPushEarly();
// Sets the push service up unless it is ready or already failed.
void initPush();
// The push token, or nullopt when there is none (always on the desktop).
QCoro::Task<std::optional<QString>> pushToken();
// Subscribes `handler` to token changes once push is ready.
void onPushTokenRefresh(TokenHandler handler);

// Installed by the main screen; installing again replaces the previous hook.
void setWakeUpHook(WakeUpHook hook);
void setChatPushHook(ChatPushHook hook);

// Hands a received push to its hook: a chat push to the chat push hook, any
// other to the wake-up hook. A missing hook does nothing.
void route(const QVariantMap &data);

// What the push service runs for a push that arrives while the program is not
// running (phones only): a chat push posts its conversation's message alert,
// any other push the incoming-call alert. Errors are swallowed.
void backgroundHandler(const QVariantMap &data);

} // namespace tellwick::push
