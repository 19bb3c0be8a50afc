#include "media/deferredmedia.h"
#include "media/signallingonlymedia.h"

#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

using namespace tellwick;

namespace {

// A deferred backend over the signalling-only engine that counts its
// preparations, notes their thread and can hold the worker inside one.
struct Fixture {
    std::atomic<int> prepared{0};
    std::atomic<bool> preparedOnUiThread{false};
    std::atomic<bool> hold{false};
    std::atomic<bool> entered{false}; // a preparation has begun
    int made = 0;
    bool makeNothing = false;
    DeferredMedia media{[this] {
                            entered = true;
                            while (hold)
                                QThread::msleep(1);
                            preparedOnUiThread = QThread::currentThread() == qApp->thread();
                            ++prepared;
                        },
                        [this]() -> std::unique_ptr<MediaBackend> {
                            ++made;
                            if (makeNothing)
                                return nullptr;
                            return std::make_unique<SignallingOnlyMedia>();
                        }};
};

QCoro::Task<> capture(MediaBackend &media, std::optional<StreamResult> *result)
{
    MediaConstraints constraints;
    constraints.audio = true;
    *result = co_await media.getUserMedia(constraints);
}

} // namespace

class TestDeferredMedia : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A capture waits for start() without blocking and without preparing;
    // start() prepares on the worker and the capture goes on. An engine that
    // cannot be made leaves the signalling-only one, which still captures.
    void captureWaitsForStart_data()
    {
        QTest::addColumn<bool>("makeNothing");
        QTest::newRow("engine made") << false;
        QTest::newRow("no engine: signalling only") << true;
    }
    void captureWaitsForStart()
    {
        QFETCH(bool, makeNothing);
        Fixture f;
        f.makeNothing = makeNothing;
        std::optional<StreamResult> result;
        capture(f.media, &result);
        QCoreApplication::processEvents();
        QVERIFY(!result);
        QCOMPARE(f.prepared.load(), 0);
        QVERIFY(!f.media.ready());

        f.media.start();
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        QVERIFY2(result->ok(), qPrintable(result->error));
        QCOMPARE(f.prepared.load(), 1);
        QVERIFY(!f.preparedOnUiThread);
        QCOMPARE(f.made, 1);
    }

    // A peer connection (a call being dialled or answered) cannot wait: the
    // engine is made at once, before start() or while the worker is still
    // preparing, and is prepared once either way.
    void peerConnectionMakesTheEngineAtOnce_data()
    {
        QTest::addColumn<bool>("started");
        QTest::newRow("not started") << false;
        QTest::newRow("worker still preparing") << true;
    }
    void peerConnectionMakesTheEngineAtOnce()
    {
        QFETCH(bool, started);
        Fixture f;
        if (started) {
            f.hold = true;
            f.media.start();
            QVERIFY(QTest::qWaitFor([&f] { return f.entered.load(); }, 5000));
            QThread *release = QThread::create([&f] {
                QThread::msleep(50);
                f.hold = false;
            });
            release->start();
            QVERIFY(f.media.createPeerConnection({}));
            release->wait();
            delete release;
        } else {
            QVERIFY(f.media.createPeerConnection({}));
        }
        QVERIFY(f.media.ready());
        QCOMPARE(f.prepared.load(), 1);
        QCOMPARE(f.preparedOnUiThread.load(), !started);
        // The worker's own request to make the engine finds it made.
        QTest::qWait(20);
        QCOMPARE(f.made, 1);
    }

    // A device watch set before the engine exists is handed to it, and
    // listeners hear once that the device list is now known.
    void deviceWatchReachesTheEngine()
    {
        Fixture f;
        int changes = 0;
        f.media.watchDevices([&changes] { ++changes; });
        f.media.start();
        QVERIFY(QTest::qWaitFor([&] { return changes == 1; }, 5000));
        QVERIFY(f.media.ready());
    }

    // A capture still waiting when the backend goes ends with an error
    // instead of hanging for ever.
    void captureWaitingAtTheEndFails()
    {
        std::optional<StreamResult> result;
        {
            Fixture f;
            capture(f.media, &result);
            QCoreApplication::processEvents();
            QVERIFY(!result);
        }
        QVERIFY(result);
        QVERIFY(!result->ok());
        QVERIFY(!result->error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDeferredMedia)
#include "tst_deferredmedia.moc"
