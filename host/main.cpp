// tellwick_softphone: the process, its one top-level window and the event
// loop. Everything else lives in the application library data/app.so, which
// the UI engine loads and runs in the window.
//
// Standard output and error are inherited from whatever started the program,
// so the engine's diagnostics reach a terminal when there is one; there is no
// console to attach to or allocate, and nothing like COM to initialise.

#include "deeplinks.h"
#include "kestrelwindow.h"

#include <engine/enginestartrecord.h>
#include <engine/startuptrace.h>
#include <links/programstart.h>
#include <links/singleinstance.h>
#include <store/storepath.h>

#include <QGuiApplication>
#include <QStringDecoder>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The arguments after the program path, each converted from UTF-8. An
// argument that is not valid UTF-8 becomes an empty string; it is not
// dropped, so the positions of the others hold.
QStringList entryPointArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        QStringDecoder toUtf16(QStringDecoder::Utf8);
        QString argument = toUtf16(QByteArrayView(argv[i], qsizetype(std::strlen(argv[i]))));
        arguments.append(toUtf16.hasError() ? QString() : argument);
    }
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    kestrel::startup::mark("main");

    kestrel::EngineStartRecord record = kestrel::EngineStartRecord::forBaseFolder(QStringLiteral("data"));
    record.entryPointArguments = entryPointArguments(argc, argv);

    // The command line belongs to the application, unchanged: Qt sees only
    // the program name, so arguments such as "-platform" or "-reverse" reach
    // the application instead of changing Qt.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    // The window's quit-on-close flag ends the loop, nothing else.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // One program per user: a second start hands its link (the first
    // argument, as a "tellwick:" link arrives) to the running one and ends.
    // One that cannot, while another process owns the store, says why and
    // ends too: two programs would overwrite each other's changes.
    const QString initialLink = record.entryPointArguments.value(0);
    tellwick::links::SingleInstance instance;
    const tellwick::links::StartDecision start =
        QCoro::waitFor(tellwick::links::decideStart(instance, initialLink, tellwick::defaultStorePath()));
    switch (start.action) {
    case tellwick::links::StartDecision::Action::HandOver:
        return EXIT_SUCCESS;
    case tellwick::links::StartDecision::Action::Refuse:
        std::fprintf(stderr, "%s\n", qUtf8Printable(start.message));
        return EXIT_FAILURE;
    case tellwick::links::StartDecision::Action::Run:
        break;
    }
    tellwick::prepareDeepLinks(initialLink, &instance);

    tellwick::KestrelWindow window(std::move(record));
    if (!window.create(QStringLiteral("Tellwick"), QPoint(10, 10), QSize(1280, 720)))
        return EXIT_FAILURE;
    window.setQuitOnClose(true);
    QObject::connect(&instance, &tellwick::links::SingleInstance::activationRequested, &window,
                     [&window] {
                         if (QWindow *shown = window.handle()) {
                             shown->raise();
                             shown->requestActivate();
                         }
                     });

    QGuiApplication::exec();
    return EXIT_SUCCESS;
}
