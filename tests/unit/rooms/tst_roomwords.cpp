// The words about an open room (who is in it, how long ago it started), the
// minutes the end message names, the notice's text for each refusal, and the
// room server addresses a token may be sent to.

#include "rooms/roomopener.h"
#include "rooms/roomwords.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::rooms;
using namespace std::chrono_literals;

class TestRoomWords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void presentWords_data()
    {
        // Without names the count is used, in singular or plural. With names, one or two are
        // written out, and three become the first name plus "2 others".
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qint64>("participants");
        QTest::addColumn<QString>("words");
        QTest::newRow("one, no names") << QStringList() << qint64(1) << "1 person in it";
        QTest::newRow("two, no names") << QStringList() << qint64(2) << "2 people in it";
        QTest::newRow("one name") << QStringList{"Ann"} << qint64(1) << "Ann is in it";
        QTest::newRow("two names") << QStringList{"Ann", "Bo"} << qint64(2) << "Ann and Bo are in it";
        QTest::newRow("three names") << QStringList{"Ann", "Bo", "Cy"} << qint64(3) << "Ann and 2 others are in it";
        // The names win over the count when both are given.
        QTest::newRow("fewer names than people") << QStringList{"Ann"} << qint64(4) << "Ann is in it";
    }
    void presentWords()
    {
        QFETCH(QStringList, names);
        QFETCH(qint64, participants);
        QFETCH(QString, words);
        QCOMPARE(rooms::presentWords(names, participants), words);
    }

    void agoWords_data()
    {
        // Rows trace the thresholds. Under 60 s reads "just now". From 60 s to 3599 s it is whole
        // minutes rounded down, so 3599 s gives 59 min. From 3600 s on it is hours and minutes, so
        // 3900 s gives 1h 5m. Hours never roll over into days, so 26 h 1 min stays 26h 1m.
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("words");
        QTest::newRow("a moment ago") << 5 << "started just now";
        QTest::newRow("59 s") << 59 << "started just now";
        QTest::newRow("one minute") << 60 << "started 1 min ago";
        QTest::newRow("59 min 59 s") << 59 * 60 + 59 << "started 59 min ago";
        QTest::newRow("one hour") << 3600 << "started 1h 0m ago";
        QTest::newRow("1 h 5 min") << 3900 << "started 1h 5m ago";
        QTest::newRow("26 h") << 26 * 3600 + 60 << "started 26h 1m ago";
        // A clock a little behind the service's: not "-1 min ago".
        QTest::newRow("in the future") << -90 << "started just now";
    }
    void agoWords()
    {
        QFETCH(int, secondsAgo);
        QFETCH(QString, words);
        // The start is now minus secondsAgo, so a negative secondsAgo puts the start after now.
        const QDateTime now(QDate(2026, 12, 17), QTime(14, 30));
        QCOMPARE(rooms::agoWords(now.addSecs(-secondsAgo), now), words);
    }

    void bannerLine()
    {
        const QDateTime now(QDate(2026, 12, 17), QTime(14, 30));
        // With a start time the phrase gets " · " and the agoWords text appended; with
        // std::nullopt it comes back alone.
        QCOMPARE(rooms::bannerLine({QStringLiteral("You started it"), now.addSecs(-10)}, now),
                                   QStringLiteral("You started it · started just now"));
        QCOMPARE(rooms::bannerLine({QStringLiteral("2 people in it"), std::nullopt}, now),
                                   QStringLiteral("2 people in it"));
    }

    void endMinutes_data()
    {
        // The duration is cut to whole seconds, rounded to the nearest minute and never below 1.
        // 89.9 s counts as 89 s, and 89/60 ≈ 1.48 gives 1. 90 s is 1.5 and gives 2. 749 s gives 12
        // and 750 s gives 13. Zero and negative durations give 1.
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("10 s") << qint64(10'000) << qint64(1);
        QTest::newRow("89 s") << qint64(89'000) << qint64(1);
        QTest::newRow("89.9 s counts whole seconds") << qint64(89'900) << qint64(1);
        QTest::newRow("90 s") << qint64(90'000) << qint64(2);
        QTest::newRow("nothing") << qint64(0) << qint64(1);
        QTest::newRow("12 min 29 s") << qint64((12 * 60 + 29) * 1000) << qint64(12);
        QTest::newRow("12 min 30 s") << qint64((12 * 60 + 30) * 1000) << qint64(13);
        QTest::newRow("negative") << qint64(-5000) << qint64(1);
    }
    void endMinutes()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, minutes);
        QCOMPARE(rooms::endMinutes(std::chrono::milliseconds(ms)), minutes);
        // endMessage is fed the expected minutes, not the computed ones, so this only checks its
        // wording.
        QCOMPARE(rooms::endMessage(minutes), QStringLiteral("Video room ended · %1 min").arg(minutes));
    }

    // The notice for each error word of the service; anything else, or no
    // reply at all, asks to check the connection.
    void refusalText_data()
    {
        // Each row pairs an error word of the service with its notice; "rooms_full" stands for any
        // word not listed.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("video_unavailable") << "video_unavailable"
                                           << "Video rooms are not available yet.";
        QTest::newRow("bad_room") << "bad_room"
                                  << "That room name is not allowed.";
        QTest::newRow("not_member") << "not_member"
                                    << "You are no longer in this chat, so you cannot join its video room.";
        QTest::newRow("other_business") << "other_business"
                                        << "This video room belongs to another business.";
        QTest::newRow("no_business") << "no_business"
                                     << "This line is not linked to a business yet, so it cannot open video rooms.";
        QTest::newRow("unknown word") << "rooms_full"
                                      << "Could not open the video room. Check the connection and try again.";
    }
    void refusalText()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        // The reply is a JSON object with _error 403 and _message set to the word. The log line
        // joins the code and the word after "Video room not opened: ".
        const LineResult result = json::Json{{"_error", 403}, {"_message", message.toStdString()}};
        QCOMPARE(RoomOpener::refusalText(result), text);
        QCOMPARE(RoomOpener::refusalLogLine(result), QStringLiteral("Video room not opened: 403 ") + message);
    }
    void noReply()
    {
        QCOMPARE(RoomOpener::refusalText(std::nullopt),
                 QStringLiteral("Could not open the video room. Check the connection and try again."));
        // With no reply the log line says "no reply" and still ends in a space.
        QCOMPARE(RoomOpener::refusalLogLine(std::nullopt), QStringLiteral("Video room not opened: no reply "));
        // With a code but no _message the line ends in "0 ", so the space after the code is
        // written even when the message is missing.
        QCOMPARE(RoomOpener::refusalLogLine(json::Json{{"_error", 0}}), QStringLiteral("Video room not opened: 0 "));
    }

    // The token goes only over TLS, or in the clear to this computer.
    void serverUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("usable");
        QTest::newRow("wss") << "wss://rooms.example.com" << true;
        QTest::newRow("wss with port and path") << "wss://rooms.example.com:7443/rtc" << true;
        QTest::newRow("ws to loopback") << "ws://127.0.0.1:7880" << true;
        QTest::newRow("ws to localhost") << "ws://localhost:7880" << true;
        QTest::newRow("ws to IPv6 loopback") << "ws://[::1]:7880" << true;
        QTest::newRow("ws elsewhere") << "ws://rooms.example.com" << false;
        QTest::newRow("ws to a LAN address") << "ws://192.168.1.20:7880" << false;
        QTest::newRow("https") << "https://rooms.example.com" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no host") << "wss://" << false;
        QTest::newRow("not an address") << "rooms" << false;
    }
    void serverUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, usable);
        QCOMPARE(RoomOpener::usableServerUrl(url), usable);
    }
};

QTEST_GUILESS_MAIN(TestRoomWords)
#include "tst_roomwords.moc"
