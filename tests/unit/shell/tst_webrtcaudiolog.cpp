#include "core/scheduler.h"
#include "shell/webrtcaudiolog.h"

#include <QtTest>

using namespace tellwick;
using namespace std::chrono_literals;

class TestWebRtcAudioLog : public QObject
{
    Q_OBJECT

    struct Fixture {
        std::unique_ptr<Scheduler> clock = Scheduler::manual(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        QStringList written;
        WebRtcAudioLog log{[this](const QString &l) { written << l; }, *clock};
    };

private Q_SLOTS:
    void filter_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // null: not logged

        QTest::newRow("wasapi with blanks") << "  WASAPI render started \t" << "WEBRTC WASAPI render started";
        QTest::newRow("audio") << "AudioDeviceModule: ok" << "WEBRTC AudioDeviceModule: ok";
        QTest::newRow("record") << "StartRecording" << "WEBRTC StartRecording";
        QTest::newRow("capture") << "video capturer" << "WEBRTC video capturer";
        QTest::newRow("microphone") << "Microphone volume" << "WEBRTC Microphone volume";
        QTest::newRow("adm as a word") << "adm: init" << "WEBRTC adm: init";
        QTest::newRow("ADM any case") << "(ADM) done" << "WEBRTC (ADM) done";
        QTest::newRow("administrator is not adm") << "administrator login" << QString();
        QTest::newRow("badminton is not adm") << "badminton" << QString();
        QTest::newRow("video only") << "VP8 encoder reconfigured" << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("500 characters cut to 220")
            << QString(QStringLiteral("audio ") + QString(494, QLatin1Char('x')))
            << QString(QStringLiteral("WEBRTC audio ") + QString(214, QLatin1Char('x')));
        QTest::newRow("cut after trimming")
            << QString(QStringLiteral("    audio") + QString(300, QLatin1Char('y')))
            << QString(QStringLiteral("WEBRTC audio") + QString(215, QLatin1Char('y')));
        // A cut must not leave half of a character that needs two UTF-16 units.
        QTest::newRow("cut keeps characters whole")
            << QString(QStringLiteral("audio") + QString(214, QLatin1Char('z')) + QStringLiteral("\U0001F3A4 tail"))
            << QString(QStringLiteral("WEBRTC audio") + QString(214, QLatin1Char('z')));
    }

    void filter()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        Fixture f;
        f.log.output({line});
        QCOMPARE(f.written, expected.isNull() ? QStringList() : QStringList{expected});
    }

    void everyLineOfAnEventIsConsidered()
    {
        Fixture f;
        f.log.output({QStringLiteral("audio one"), QStringLiteral("nothing"), QStringLiteral("capture two")});
        QCOMPARE(f.written, (QStringList{"WEBRTC audio one", "WEBRTC capture two"}));
    }

    void windowOf400LinesPerMinute()
    {
        Fixture f;
        for (int i = 0; i < 401; ++i)
            f.log.output({QStringLiteral("audio %1").arg(i)});
        QCOMPARE(f.written.size(), 400);
        QCOMPARE(f.written.last(), QStringLiteral("WEBRTC audio 399"));

        // Non-matching lines never count against the window.
        f.clock->advance(30s);
        f.log.output({QStringLiteral("audio dropped")});
        QCOMPARE(f.written.size(), 400);

        // Exactly 60 s after the window began is still the same window.
        f.clock->advance(30s);
        f.log.output({QStringLiteral("audio still dropped")});
        QCOMPARE(f.written.size(), 400);

        // Past 60 s a new window starts with this line.
        f.clock->advance(1ms);
        f.log.output({QStringLiteral("audio again")});
        QCOMPARE(f.written.size(), 401);
        QCOMPARE(f.written.last(), QStringLiteral("WEBRTC audio again"));
        for (int i = 0; i < 500; ++i)
            f.log.output({QStringLiteral("audio more")});
        QCOMPARE(f.written.size(), 800);
    }
};

QTEST_GUILESS_MAIN(TestWebRtcAudioLog)
#include "tst_webrtcaudiolog.moc"
