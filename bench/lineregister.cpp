// Time from connect() to "Registered" over WSS on loopback, against the rig's
// Kamailio, after one warm-up connection (TLS session setup, the first
// libcrypto use). Run it through bench/lineregister.sh, which starts the
// server and a keyring; it prints each run and the median.

#include "core/scheduler.h"
#include "line/lineconnection.h"
#include "media/mediaengine.h"
#include "records/activitylog.h"
#include "shell/dialerpagestate.h"
#include "ui/systemappearance.h"
#include "sip/sipuseragent.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tellwick;

namespace {

QString env(const char *name)
{
    const QString v = qEnvironmentVariable(name);
    if (v.isEmpty())
        qFatal("%s is not set: run bench/lineregister.sh", name);
    return v;
}

QString password1001()
{
    QFile file(env("TELLWICK_RIG_USERS"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the rig's users");
    for (const QString &l : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QStringList parts = l.simplified().split(QLatin1Char(' '));
        if (parts.size() == 2 && parts[0] == QLatin1String("1001"))
            return parts[1];
    }
    qFatal("no line 1001 in the rig");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    QTemporaryDir dir;
    Scheduler clock;
    KeyValueStore store(dir.filePath(QStringLiteral("store.json")));
    CredentialStore credentials;
    MediaEngine media;
    SystemAppearance appearance;
    AppServices services{&clock, &store, &credentials, &media, &appearance};
    DialerPageState state(services, QStringLiteral("localhost"));
    state.log()->setEchoEnabled(false);
    state.startUp(); // the main screen hears the line's events from here on
    LineConnection &line = *state.line();
    line.ua().setExtraCaCertificates(QSslCertificate::fromPath(env("TELLWICK_RIG_CA")));
    line.server()->setText(env("TELLWICK_RIG_WSS_URL"));
    line.uri()->setText(QStringLiteral("sip:1001@") + env("TELLWICK_RIG_DOMAIN"));
    line.user()->setText(QStringLiteral("1001"));
    line.password()->setText(password1001());

    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) { // run 0 warms up
        line.ua().stop();
        line.setRegistered(false);
        QElapsedTimer t;
        t.start();
        line.connectLine();
        // A plain event loop: QTest::qWaitFor sleeps 10 ms between its
        // looks, which would be measured as the program's own time.
        QEventLoop wait;
        const auto watch = QObject::connect(&line, &LineConnection::changed, &wait, [&] {
            if (line.registered())
                wait.quit();
        });
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        wait.exec();
        QObject::disconnect(watch);
        if (!line.registered())
            qFatal("did not register: %s", qPrintable(line.status()));
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (i > 0) {
            times.push_back(ms);
            std::printf("run %2d: %.1f ms\n", i, ms);
        } else {
            std::printf("warm-up: %.1f ms\n", ms);
        }
    }
    state.shutDown();
    std::sort(times.begin(), times.end());
    std::printf("connect to Registered over WSS on loopback: median %.1f ms, min %.1f ms, max %.1f ms (%zu runs)\n",
                times[times.size() / 2], times.front(), times.back(), times.size());
    return 0;
}
