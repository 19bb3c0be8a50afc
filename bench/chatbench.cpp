// The chat's costs against the reference line service over TLS on loopback,
// with two lines' controllers in this process:
//  - idle: requests, wake-ups and CPU per minute while nothing happens (both
//    lines polling, nobody writing), and the shortest gap between two of a
//    line's requests;
//  - latency: from send() on one line to the message event applied on the
//    other, which has the conversation open, over many messages.
//
//   tellwick_chatbench [idle seconds, default 60] [messages, default 50]

#include "chatrig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Context switches of every thread of this process: each is a wake-up.
qint64 wakeUps()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::max(10, atoi(argv[1])) : 60;
    const int messages = argc > 2 ? std::max(1, atoi(argv[2])) : 50;

    TestCa ca;
    if (!ca.make())
        qFatal("no test CA (openssl)");
    ChatRig rig(ca);
    ChatLine &a = rig.line(QStringLiteral("1001"));
    ChatLine &b = rig.line(QStringLiteral("1002"));
    a.chat().start();
    b.chat().start();
    if (!QTest::qWaitFor([&] { return a.chat().ready() && b.chat().ready() && a.chat().cursor() && b.chat().cursor(); },
                         10'000))
        qFatal("the lines did not start polling");
    const auto id = a.wait(a.chat().openDirect(json::Json(2)));
    if (!id)
        qFatal("no conversation");
    a.wait(a.chat().open(*id));
    b.wait(b.chat().open(*id));
    QTest::qWait(1000); // the conversation's events settle

    // Idle: the event loop alone, as in the program.
    const qsizetype asked = a.asked.size() + b.asked.size();
    const qsizetype askedA = a.asked.size();
    const double cpu0 = cpuSeconds();
    const qint64 wake0 = wakeUps();
    QElapsedTimer clock;
    clock.start();
    QEventLoop idle;
    QTimer::singleShot(idleSeconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double minutes = double(clock.elapsed()) / 60'000;
    const double cpu = cpuSeconds() - cpu0;
    const qint64 wakes = wakeUps() - wake0;
    const qsizetype requests = a.asked.size() + b.asked.size() - asked;
    qint64 shortestGap = -1;
    for (qsizetype i = askedA + 1; i < a.askedAtMs.size(); ++i) {
        const qint64 gap = a.askedAtMs[i] - a.askedAtMs[i - 1];
        shortestGap = shortestGap < 0 ? gap : std::min(shortestGap, gap);
    }
    std::printf("idle, two lines, %d s:\n", idleSeconds);
    std::printf("  requests per minute per line   %.2f (line 1001: %lld in all, shortest gap %s)\n",
                double(requests) / 2 / minutes, qint64(a.asked.size() - askedA),
                shortestGap < 0 ? "-" : qPrintable(QString::number(double(shortestGap) / 1000, 'f', 1) + QStringLiteral(" s")));
    std::printf("  wake-ups per minute (process)  %.0f\n", double(wakes) / minutes);
    std::printf("  CPU per minute (process)       %.1f ms\n", cpu * 1000 / minutes);

    // Latency.
    std::vector<double> latencies;
    for (int i = 0; i < messages; ++i) {
        const QString body = QStringLiteral("ping %1").arg(i);
        QElapsedTimer t;
        bool arrived = false;
        double at = 0;
        const auto conn = QObject::connect(&b.chat(), &ChatController::changed, [&] {
            if (arrived)
                return;
            for (const json::Json &m : b.chat().messages()) {
                if (chat::bodyOf(m) == body) {
                    arrived = true;
                    at = double(t.nsecsElapsed()) / 1e6;
                }
            }
        });
        t.start();
        a.wait(a.chat().send(body));
        if (!QTest::qWaitFor([&] { return arrived; }, 10'000))
            qFatal("message %d did not arrive", i);
        QObject::disconnect(conn);
        latencies.push_back(at);
    }
    std::printf("send on one line to the event on the other, %d messages:\n", messages);
    std::printf("  median %.1f ms, 90th percentile %.1f ms, max %.1f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.9), percentile(latencies, 1.0));
    a.chat().dispose();
    b.chat().dispose();
    return 0;
}
