#pragma once

#include "links/singleinstance.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace tellwick::links {

// What one start of the program does.
struct StartDecision {
    enum class Action {
        Run,      // this is the running program
        HandOver, // the running program took the link: end quietly
        Refuse,   // another process owns the store and took no link: say why, end
    };
    Action action = Action::Run;
    // Refuse: what to tell the user.
    QString message;
};

// Hands `link` to the running program when there is one (waiting up to
// `patience` for it to answer); otherwise runs, unless another process owns
// the store file `storePath` (a running program that did not answer, or one
// of another session): two programs on one store would overwrite each
// other's changes, so this start then refuses.
QCoro::Task<StartDecision> decideStart(SingleInstance &instance, QString link, QString storePath,
                                       std::chrono::milliseconds patience = std::chrono::seconds(3));

} // namespace tellwick::links
