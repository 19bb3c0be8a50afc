#include "links/programstart.h"

#include "store/storelock.h"

namespace tellwick::links {

QCoro::Task<StartDecision> decideStart(SingleInstance &instance, QString link, QString storePath,
                                       std::chrono::milliseconds patience)
{
    const SingleInstance::Role role = co_await instance.claim(link, patience);
    if (role == SingleInstance::Role::HandedOver)
        co_return StartDecision{StartDecision::Action::HandOver, {}};

    const std::optional<StoreLock::Holder> holder = StoreLock::heldElsewhere(storePath);
    if (!holder)
        co_return StartDecision{StartDecision::Action::Run, {}};

    const QString who = holder->pid > 0 ? QStringLiteral("process %1").arg(holder->pid)
                                        : QStringLiteral("another process");
    QString message = role == SingleInstance::Role::Primary
                          ? QStringLiteral("Tellwick is already running (%1) in another session of this user. "
                                           "Close it there, then start Tellwick again.")
                          : QStringLiteral("Tellwick is already running (%1) but did not answer. Close it, or wait "
                                           "for it to respond, then try again.");
    co_return StartDecision{StartDecision::Action::Refuse, message.arg(who)};
}

} // namespace tellwick::links
