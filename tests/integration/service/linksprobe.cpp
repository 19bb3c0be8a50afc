// A stand-in for the program's start: claims the single instance in the
// runtime folder given as the first argument with the link given as the
// second, and reports what happened on standard output:
//   "primary", then "link: LINK" and "activate" for each hand-over it takes;
//   "handed over" (exit 0) or "alone" (exit 3).

#include "links/singleinstance.h"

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
    switch (QCoro::waitFor(instance.claim(args.value(2)))) {
    case SingleInstance::Role::Primary:
        say("primary");
        return app.exec();
    case SingleInstance::Role::HandedOver:
        say("handed over");
        return 0;
    case SingleInstance::Role::Alone:
        say("alone");
        return 3;
    }
    return 3;
}
