// A stand-in for the program's start: claims the single instance in the
// runtime folder given as the first argument with the link given as the
// second, for the store file given as the third (none: a file in the runtime
// folder), and reports what happened on standard output:
//   "running", then "link: LINK" and "activate" for each hand-over it takes
//   (it owns the store file meanwhile, as the program's store does);
//   "handed over" (exit 0) or "refused: MESSAGE" (exit 4).

#include "links/programstart.h"
#include "links/singleinstance.h"
#include "store/storelock.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <cstdio>

using tellwick::links::SingleInstance;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SingleInstance instance(args.value(1));
    const auto say = [](const QByteArray &text) {
        std::fputs(text.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    QObject::connect(&instance, &SingleInstance::linkReceived, [&](const QString &link) { say("link: " + link.toUtf8()); });
    QObject::connect(&instance, &SingleInstance::activationRequested, [&] { say("activate"); });
    const QString store = args.size() > 3 ? args.value(3) : args.value(1) + QStringLiteral("/store.json");
    using tellwick::links::StartDecision;
    const StartDecision start = QCoro::waitFor(tellwick::links::decideStart(instance, args.value(2), store));
    switch (start.action) {
    case StartDecision::Action::Run: {
        const auto lock = tellwick::StoreLock::acquire(store);
        say(lock ? "running" : "running without the store");
        return app.exec();
    }
    case StartDecision::Action::HandOver:
        say("handed over");
        return 0;
    case StartDecision::Action::Refuse:
        say("refused: " + start.message.toUtf8());
        return 4;
    }
    return 4;
}
