#include "core/scheduler.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

using namespace std::chrono_literals;
using tellwick::Scheduler;
using tellwick::Timer;

// What fired, and the scheduler's clock at that moment (ms after Start).
struct Firing {
    QString name;
    qint64 at;
    bool operator==(const Firing &o) const { return name == o.name && at == o.at; }
};
Q_DECLARE_METATYPE(Firing)

namespace {

const QDateTime Start = QDateTime::fromString(QStringLiteral("2024-03-30T23:59:59.000Z"), Qt::ISODateWithMs);

QCoro::Task<> sleeper(Scheduler *s, QList<qint64> *wokeAt)
{
    co_await s->sleep(600ms);
    wokeAt->append(s->nowMs());
    co_await s->sleep(400ms);
    wokeAt->append(s->nowMs());
}

} // namespace

namespace QTest {
template<>
char *toString(const Firing &f)
{
    return qstrdup(QStringLiteral("%1@%2").arg(f.name).arg(f.at).toUtf8().constData());
}
} // namespace QTest

class SchedulerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Scheduler> m_s;
    QList<Firing> m_fired;
    QObject m_owner;

    Scheduler::Callback record(const QString &name)
    {
        return [this, name] { m_fired.append({name, m_s->nowMs() - Start.toMSecsSinceEpoch()}); };
    }

private Q_SLOTS:
    void init()
    {
        m_s = Scheduler::manual(Start);
        m_fired.clear();
    }

    void clockStandsStillUntilAdvanced()
    {
        QVERIFY(m_s->isManual());
        QCOMPARE(m_s->now(), Start);
        QTest::qWait(20);
        QCOMPARE(m_s->nowMs(), Start.toMSecsSinceEpoch());
        m_s->advance(1500ms);
        QCOMPARE(m_s->nowMs(), Start.toMSecsSinceEpoch() + 1500);
        QCOMPARE(m_s->nowUs(), (Start.toMSecsSinceEpoch() + 1500) * 1000);
        QCOMPARE(m_s->now(), Start.addMSecs(1500));
    }

    void firesInDeadlineOrderAtItsOwnMoment_data()
    {
        QTest::addColumn<QList<int>>("delays"); // timer i is named "t<i>"
        QTest::addColumn<QList<int>>("steps");  // successive advance() calls
        QTest::addColumn<QList<Firing>>("expected");

        QTest::newRow("one step over all") << QList<int>{600, 8000, 0, 12000} << QList<int>{20000}
                                           << QList<Firing>{{"t2", 0}, {"t0", 600}, {"t1", 8000}, {"t3", 12000}};
        QTest::newRow("ties keep scheduling order") << QList<int>{100, 50, 100, 50} << QList<int>{100}
                                                    << QList<Firing>{{"t1", 50}, {"t3", 50}, {"t0", 100}, {"t2", 100}};
        QTest::newRow("due exactly at the end of a step")
            << QList<int>{1000} << QList<int>{999, 1} << QList<Firing>{{"t0", 1000}};
        QTest::newRow("not yet due") << QList<int>{1000} << QList<int>{999} << QList<Firing>{};
        QTest::newRow("many small steps")
            << QList<int>{35, 10} << QList<int>{5, 5, 5, 5, 5, 5, 5, 5} << QList<Firing>{{"t1", 10}, {"t0", 35}};
        QTest::newRow("negative delay is now") << QList<int>{-5} << QList<int>{0} << QList<Firing>{{"t0", 0}};
    }

    void firesInDeadlineOrderAtItsOwnMoment()
    {
        QFETCH(QList<int>, delays);
        QFETCH(QList<int>, steps);
        QFETCH(QList<Firing>, expected);

        for (int i = 0; i < delays.size(); ++i)
            m_s->singleShot(std::chrono::milliseconds(delays[i]), &m_owner, record(QStringLiteral("t%1").arg(i)));
        for (int step : steps)
            m_s->advance(std::chrono::milliseconds(step));

        QCOMPARE(m_fired, expected);
        QCOMPARE(m_s->pendingCount(), delays.size() - expected.size());
    }

    void callbackMayScheduleWithinTheSameAdvance()
    {
        m_s->singleShot(100ms, &m_owner, [this] {
            record("first")();
            m_s->singleShot(50ms, &m_owner, record("chained"));
            m_s->singleShot(0ms, &m_owner, record("immediate"));
            m_s->singleShot(500ms, &m_owner, record("later"));
        });
        m_s->advance(200ms);
        QCOMPARE(m_fired, (QList<Firing>{{"first", 100}, {"immediate", 100}, {"chained", 150}}));
        QCOMPARE(m_s->pendingCount(), 1);
        QCOMPARE(m_s->nowMs() - Start.toMSecsSinceEpoch(), 200);
    }

    void repeatingTimerFiresEveryInterval()
    {
        Timer tick = m_s->every(300ms, &m_owner, record("tick"));
        m_s->singleShot(450ms, &m_owner, record("once"));

        m_s->advance(1000ms);
        QCOMPARE(m_fired, (QList<Firing>{{"tick", 300}, {"once", 450}, {"tick", 600}, {"tick", 900}}));
        QVERIFY(tick.isActive());

        m_fired.clear();
        m_s->advance(200ms);
        QCOMPARE(m_fired, (QList<Firing>{{"tick", 1200}}));

        tick.cancel();
        m_s->advance(10s);
        QCOMPARE(m_fired.size(), 1);
        QVERIFY(!tick.isActive());
        QCOMPARE(m_s->pendingCount(), 0);
    }

    void repeatingTimerWithZeroIntervalDoesNotSpin()
    {
        // It keeps repeating, yet advance() returns after a bounded number of runs.
        int count = 0;
        m_s->every(0ms, &m_owner, [&count] { ++count; });
        m_s->advance(3ms);
        QVERIFY2(count >= 2 && count <= 4, qPrintable(QString::number(count)));
    }

    void cancel()
    {
        Timer a = m_s->singleShot(100ms, &m_owner, record("a"));
        Timer b = m_s->singleShot(200ms, &m_owner, record("b"));
        Timer bCopy = b;
        QVERIFY(a && b && bCopy);
        QCOMPARE(m_s->pendingCount(), 2);

        bCopy.cancel(); // a copy refers to the same schedule
        QVERIFY(!b.isActive());
        QCOMPARE(m_s->pendingCount(), 1);

        m_s->advance(1s);
        QCOMPARE(m_fired, (QList<Firing>{{"a", 100}}));
        QVERIFY(!a.isActive()); // a one-shot that ran is no longer active
        a.cancel();             // and cancelling it again is harmless
        b.cancel();
        Timer().cancel();
        QCOMPARE(m_s->pendingCount(), 0);
    }

    void cancelFromInsideItsOwnCallback()
    {
        int runs = 0;
        Timer t;
        t = m_s->every(100ms, &m_owner, [&] {
            if (++runs == 3)
                t.cancel();
        });
        m_s->advance(1s);
        QCOMPARE(runs, 3);
        QVERIFY(!t.isActive());
    }

    void cancelAnotherPendingTimerFromACallback()
    {
        Timer victim = m_s->singleShot(150ms, &m_owner, record("victim"));
        m_s->singleShot(100ms, &m_owner, [&victim] { victim.cancel(); });
        m_s->advance(1s);
        QVERIFY(m_fired.isEmpty());
    }

    void destroyedContextSuppressesTheCallback()
    {
        auto ctx = std::make_unique<QObject>();
        Timer once = m_s->singleShot(100ms, ctx.get(), record("once"));
        Timer tick = m_s->every(40ms, ctx.get(), record("tick"));

        m_s->advance(90ms);
        QCOMPARE(m_fired, (QList<Firing>{{"tick", 40}, {"tick", 80}}));

        ctx.reset();
        m_s->advance(1s);
        QCOMPARE(m_fired.size(), 2);
        QVERIFY(!once.isActive());
        QVERIFY(!tick.isActive());
        QCOMPARE(m_s->pendingCount(), 0);
    }

    void nullContextIsNeverConsideredDestroyed()
    {
        m_s->singleShot(10ms, nullptr, record("free"));
        m_s->advance(10ms);
        QCOMPARE(m_fired, (QList<Firing>{{"free", 10}}));
    }

    void timerOfADestroyedSchedulerIsInactive()
    {
        Timer t = m_s->singleShot(10ms, &m_owner, record("x"));
        m_s.reset();
        QVERIFY(!t.isActive());
        t.cancel(); // harmless
    }

    void setNowKeepsPendingDistances()
    {
        m_s->singleShot(500ms, &m_owner, record("t"));
        const QDateTime nextDay = Start.addDays(1);
        m_s->setNow(nextDay);
        QVERIFY(m_fired.isEmpty());
        QCOMPARE(m_s->now(), nextDay);

        m_s->advance(499ms);
        QVERIFY(m_fired.isEmpty());
        m_s->advance(1ms);
        QCOMPARE(m_fired.size(), 1);
        QCOMPARE(m_s->nowMs(), nextDay.toMSecsSinceEpoch() + 500);
    }

    // Setting the system's time moves the wall clock only: timers and the
    // monotonic clock keep going as if nothing happened.
    void wallClockStepsLeaveTimersAlone_data()
    {
        QTest::addColumn<qint64>("stepMs");
        QTest::newRow("back an hour") << qint64(-3600 * 1000);
        QTest::newRow("forward an hour") << qint64(3600 * 1000);
        QTest::newRow("back a year") << qint64(-365LL * 24 * 3600 * 1000);
    }

    void wallClockStepsLeaveTimersAlone()
    {
        QFETCH(qint64, stepMs);
        m_s->singleShot(500ms, &m_owner, record("once"));
        m_s->every(200ms, &m_owner, record("tick"));
        const qint64 monotonicBefore = m_s->monotonicMs();

        m_s->setNow(Start.addMSecs(stepMs));
        QCOMPARE(m_s->nowMs(), Start.toMSecsSinceEpoch() + stepMs);
        QCOMPARE(m_s->monotonicMs(), monotonicBefore);
        QVERIFY(m_fired.isEmpty());

        m_s->advance(499ms);
        QCOMPARE(m_fired.size(), 2); // ticks at 200 and 400
        m_s->advance(1ms);
        QCOMPARE(m_fired.size(), 3);
        QCOMPARE(m_fired.last().name, QStringLiteral("once"));
        QCOMPARE(m_s->monotonicMs() - monotonicBefore, 500);
        QCOMPARE(m_s->monotonicUs(), m_s->monotonicMs() * 1000);
        QCOMPARE(m_s->nowMs(), Start.toMSecsSinceEpoch() + stepMs + 500);
    }

    void sleepResumesTheCoroutine()
    {
        QList<qint64> wokeAt;
        sleeper(m_s.get(), &wokeAt);
        const qint64 t0 = Start.toMSecsSinceEpoch();

        m_s->advance(599ms);
        QVERIFY(wokeAt.isEmpty());
        m_s->advance(1ms);
        QCOMPARE(wokeAt, (QList<qint64>{t0 + 600}));
        m_s->advance(2s);
        QCOMPARE(wokeAt, (QList<qint64>{t0 + 600, t0 + 1000}));
        QCOMPARE(m_s->pendingCount(), 0);
    }

    void realSchedulerRunsOnTheEventLoop()
    {
        Scheduler real;
        QVERIFY(!real.isManual());
        QVERIFY(qAbs(real.nowMs() - QDateTime::currentMSecsSinceEpoch()) < 1000);
        const qint64 monotonic = real.monotonicMs();
        QVERIFY(real.monotonicMs() >= monotonic);

        int ticks = 0;
        bool once = false;
        bool cancelled = false;
        Timer tick;
        tick = real.every(5ms, &m_owner, [&] {
            if (++ticks == 3)
                tick.cancel();
        });
        real.singleShot(0ms, &m_owner, [&] { once = true; });
        Timer never = real.singleShot(5ms, &m_owner, [&] { cancelled = true; });
        never.cancel();

        QVERIFY(!once); // nothing runs before the event loop does
        QTRY_VERIFY(once);
        QTRY_COMPARE(ticks, 3);
        QTest::qWait(50);
        QCOMPARE(ticks, 3);
        QVERIFY(!cancelled);
        QCOMPARE(real.pendingCount(), 0);
    }

    void realSchedulerSleep()
    {
        Scheduler real;
        QList<qint64> wokeAt;
        const qint64 before = real.nowMs();
        sleeper(&real, &wokeAt);
        QTRY_COMPARE_WITH_TIMEOUT(wokeAt.size(), 2, 5000);
        QVERIFY(wokeAt[0] - before >= 600);
        QVERIFY(wokeAt[1] - wokeAt[0] >= 400);
    }
};

QTEST_GUILESS_MAIN(SchedulerTest)
#include "tst_scheduler.moc"
