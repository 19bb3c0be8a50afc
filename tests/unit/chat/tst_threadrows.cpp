// What the thread draws for each message: day labels where the local day
// changes (and on the oldest message only when nothing older can come),
// own, others', pending, failed, deleted and file bubbles, room events, the
// actions a message offers, and the file icons.

#include "chat/chatfiletypes.h"
#include "chat/chattimes.h"
#include "chat/threadrows.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::chat;

namespace {

// Wraps Json::parse so that fixtures can be written as JSON text.
Json parsed(const char *text)
{
    return Json::parse(text);
}

ChatData business()
{
    ChatData d;
    d.myAccountId = 1;
    d.lines = {parsed(R"({"account_id": 2, "name": "Surgery", "extension": "1002"})")};
    d.conversations = {parsed(R"({"id": "g1", "kind": "group", "members": [{"account_id": 1}, {"account_id": 2}]})")};
    return d;
}

// Formats in whatever zone the QDateTime carries, with no conversion to UTC and only whole
// seconds, so the clock footers match the local times written in each test.
std::string localIso(const QDateTime &t)
{
    return t.toString(Qt::ISODate).toStdString();
}

Json message(const char *id, const QDateTime &at, qint64 sender = 2)
{
    return Json{{"id", id}, {"conversation_id", "g1"}, {"sender_account_id", sender}, {"body", "hi"},
                {"created_at", localIso(at)}};
}

} // namespace

class TestThreadRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Newest first; labels above the first message of each day; the oldest
    // loaded message is labelled only when no older page can come.
    void dayLabels_data()
    {
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("all loaded") << false;
        QTest::newRow("more to come") << true;
    }
    void dayLabels()
    {
        QFETCH(bool, hasMore);
        const QDate today(2026, 12, 17);
        const QDateTime now(today, QTime(8, 0));
        ChatData data = business();
        // The list is given oldest first: yesterday 23:59, today 00:01 and today 07:30.
        const QList<Json> messages{message("1", QDateTime(today.addDays(-1), QTime(23, 59))),
                                   message("2", QDateTime(today, QTime(0, 1))),
                                   message("3", QDateTime(today, QTime(7, 30)))};
        // Rows come back newest first, so rows[0] is message 3. A day label is a field of the row,
        // not a row of its own, which is why only the Older row adds to the count.
        const QList<ThreadRow> rows = threadRows(ChatLookups(data), messages, hasMore, true, now);
        QCOMPARE(rows.size(), hasMore ? 4 : 3);
        QCOMPARE(rows[0].key, QStringLiteral("3"));
        QCOMPARE(rows[0].dayLabel, QString());
        // Message 2 is the oldest of today, so "Today" goes on its row and not on message 3's.
        QCOMPARE(rows[1].dayLabel, QStringLiteral("Today"));
        QCOMPARE(rows[2].dayLabel, hasMore ? QString() : QStringLiteral("Yesterday"));
        QCOMPARE(rows[2].footer, QStringLiteral("23:59"));
        // When more history can be loaded, an Older row is appended after the oldest message.
        if (hasMore)
            QCOMPARE(rows[3].kind, ThreadRow::Older);
    }

    void dayLabelWords_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("label");
        // The clock reads 00:30. One minute back is 00:29 today. Thirty-one minutes back is 23:59,
        // which is yesterday. Anything older is written as weekday, day and short month, with no
        // year even for 2025.
        const QDateTime now(QDate(2026, 12, 17), QTime(0, 30));
        QTest::newRow("today") << now.addSecs(-60) << "Today";
        QTest::newRow("a minute before midnight") << now.addSecs(-31 * 60) << "Yesterday";
        QTest::newRow("two days") << QDateTime(QDate(2026, 12, 15), QTime(23, 0)) << "Tue 15 Dec";
        QTest::newRow("March") << QDateTime(QDate(2025, 3, 7), QTime(9, 0)) << "Fri 7 Mar";
    }
    void dayLabelWords()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, label);
        QCOMPARE(dayLabel(at, QDateTime(QDate(2026, 12, 17), QTime(0, 30))), label);
    }

    // Each kind of bubble: who, what it says, its footer and what it offers.
    void bubbles_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("actions");
        // The columns give who sent the message, the shown sender (empty for one's own), the body,
        // the clock footer, whether it is one's own confirmed message, and the action values in
        // order. Only one's own confirmed message offers "everyone".
        QTest::newRow("mine, confirmed")
            << QByteArray(R"({"id": "5", "sender_account_id": 1, "body": "Hello", "created_at": "2026-12-17T09:05:00"})")
            << true << "" << "Hello" << "09:05" << true << QStringList{"copy", "everyone", "me"};
        QTest::newRow("theirs in a group")
            << QByteArray(R"({"id": "6", "sender_account_id": 2, "body": "Hi", "created_at": "2026-12-17T09:06:00"})")
            << false << "Surgery" << "Hi" << "09:06" << false << QStringList{"copy", "me"};
        // The record's sender_name wins over the directory's "Surgery". With no created_at, the
        // footer is empty.
        QTest::newRow("their name from the record")
            << QByteArray(R"({"id": "6", "sender_account_id": 2, "sender_name": "Dr Ní Bhriain", "body": "Hi"})")
            << false << QString::fromUtf8("Dr Ní Bhriain") << "Hi" << "" << false << QStringList{"copy", "me"};
        QTest::newRow("pending")
            << QByteArray(R"({"client_id": "c1", "sender_account_id": 1, "body": "On its way", "_state": "sending"})")
            << true << "" << "On its way" << QString::fromUtf8("Sending…") << false << QStringList{"copy", "me"};
        // A failed send's footer is the retry prompt followed by the stored _why text.
        QTest::newRow("failed")
            << QByteArray(R"({"client_id": "c2", "sender_account_id": 1, "body": "Lost", "_state": "failed", "_why": "Chat is not reachable right now."})")
            << true << "" << "Lost" << "Not sent. Tap to try again. Chat is not reachable right now." << false
            << QStringList{"copy", "me"};
        // A deleted message gets a fixed body that depends on whose it was, and it offers only
        // "me".
        QTest::newRow("theirs deleted")
            << QByteArray(R"({"id": "7", "sender_account_id": 2, "deleted": true, "body": null, "created_at": "2026-12-17T10:00:00"})")
            << false << "Surgery" << "This message was deleted" << "10:00" << false << QStringList{"me"};
        QTest::newRow("mine deleted")
            << QByteArray(R"({"id": "8", "sender_account_id": 1, "deleted": true, "body": null})")
            << true << "" << "You deleted this message" << "" << false << QStringList{"me"};
        QTest::newRow("names and words lose their direction controls")
            << QByteArray(R"({"id": "10", "sender_account_id": 2, "sender_name": "Ro‮sa", "body": "pay ‮0001‬ now"})")
            << false << "Rosa" << "pay 0001 now" << "" << false << QStringList{"copy", "me"};
        // A whitespace-only body is kept as it is, but it offers nothing to copy.
        QTest::newRow("blank body offers no copy")
            << QByteArray(R"({"id": "9", "sender_account_id": 1, "body": "   "})")
            << true << "" << "   " << "" << true << QStringList{"everyone", "me"};
    }
    void bubbles()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, mine);
        QFETCH(QString, sender);
        QFETCH(QString, body);
        QFETCH(QString, footer);
        QFETCH(bool, sent);
        QFETCH(QStringList, actions);
        ChatData data = business();
        const ThreadRow row = threadRow(ChatLookups(data), Json::parse(record.toStdString()), true);
        QCOMPARE(row.kind, ThreadRow::Bubble);
        QCOMPARE(row.mine, mine);
        QCOMPARE(row.sender, sender);
        QCOMPARE(row.body, body);
        QCOMPARE(row.footer, footer);
        QCOMPARE(row.sent, sent);
        QStringList offered;
        // The action values are collected in order, so the test also checks the order in which
        // they are offered.
        for (const MessageAction &a : messageActions(row))
            offered << a.value;
        QCOMPARE(offered, actions);
        // A message that never reached the service is deleted without "for me".
        QCOMPARE(messageActions(row).last().label,
                 row.id.isEmpty() ? QStringLiteral("Delete") : QStringLiteral("Delete for me"));
    }

    // A file row's name, second line and icon, and whether a tap opens it.
    // The icon goes by the name, whatever type the sender says it is, and a
    // name loses the controls that would show it back to front.
    void files_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("icon");
        // A confirmed file shows its size and "Tap to open". A file still sending shows
        // "Sending…", and a failed one shows only its size; neither opens. A missing name reads
        // "File", and a size given as text is still read. A deleted message clears every file
        // field.
        QTest::newRow("confirmed")
            << QByteArray(R"({"id": "5", "sender_account_id": 2, "attachment": {"name": "plan.pdf", "mime": "application/pdf", "size": 2500000}})")
            << "plan.pdf" << QString::fromUtf8("2.5 MB · Tap to open") << true << "picture_as_pdf";
        QTest::newRow("sending")
            << QByteArray(R"({"client_id": "c", "sender_account_id": 1, "_state": "sending", "attachment": {"name": "a.png", "size": 1500}})")
            << "a.png" << QString::fromUtf8("Sending…") << false << "image";
        QTest::newRow("failed")
            << QByteArray(R"({"client_id": "c", "sender_account_id": 1, "_state": "failed", "attachment": {"name": "a.png", "size": 1500}})")
            << "a.png" << "2 KB" << false << "image";
        QTest::newRow("no name")
            << QByteArray(R"({"id": "6", "sender_account_id": 2, "attachment": {"size": "999"}})")
            << "File" << QString::fromUtf8("999 B · Tap to open") << true << "insert_drive_file";
        QTest::newRow("deleted: no file")
            << QByteArray(R"({"id": "7", "sender_account_id": 2, "deleted": true, "attachment": {"name": "x.txt", "size": 1}})")
            << "" << "" << false << "";
        // The mime type claims PDF, but the icon follows the .exe name, so it is the generic file
        // icon.
        QTest::newRow("a program said to be a PDF, its name reversed")
            << QByteArray(R"({"id": "8", "sender_account_id": 2, "attachment": {"name": "invoice‮fdp.exe", "mime": "application/pdf", "size": 10}})")
            << "invoicefdp.exe" << QString::fromUtf8("10 B · Tap to open") << true << "insert_drive_file";
        QTest::newRow("isolates and marks in the name")
            << QByteArray(R"({"id": "9", "sender_account_id": 2, "attachment": {"name": "⁧a‏.png⁩", "size": 10}})")
            << "a.png" << QString::fromUtf8("10 B · Tap to open") << true << "image";
    }
    void files()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, name);
        QFETCH(QString, line);
        QFETCH(bool, opens);
        QFETCH(QString, icon);
        ChatData data = business();
        const ThreadRow row = threadRow(ChatLookups(data), Json::parse(record.toStdString()), false);
        QCOMPARE(row.fileName, name);
        QCOMPARE(row.fileLine, line);
        QCOMPARE(row.fileOpens, opens);
        QCOMPARE(row.fileIcon, icon);
    }

    void fileIcons_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("icon");
        // The mime type is matched without regard to case. CSV and spreadsheet types share one
        // icon, and anything unrecognised gets the generic file icon.
        QTest::newRow("photo") << "IMAGE/JPEG" << "image";
        QTest::newRow("film") << "video/mp4" << "videocam";
        QTest::newRow("sound") << "audio/mpeg" << "music_note";
        QTest::newRow("pdf") << "application/pdf" << "picture_as_pdf";
        QTest::newRow("zip") << "application/zip" << "archive";
        QTest::newRow("spreadsheet")
            << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" << "table_chart";
        QTest::newRow("csv") << "text/csv" << "table_chart";
        QTest::newRow("word")
            << "application/vnd.openxmlformats-officedocument.wordprocessingml.document" << "description";
        QTest::newRow("other") << "application/octet-stream" << "insert_drive_file";
    }
    void fileIcons()
    {
        QFETCH(QString, mime);
        QFETCH(QString, icon);
        QCOMPARE(chatFileIcon(mime), icon);
    }

    // A video room's start and end are drawn as event lines, not bubbles:
    // who started it (this line as "You") or the end message as written,
    // then the clock time when the message has one.
    void roomEvents_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("clock");
        // A start body followed by further text still counts as a start.
        QTest::newRow("my start") << R"({"id": "9", "sender_account_id": 1, "body": "Started a video room - tap the camera at the top of this chat to join.", "created_at": "2026-12-17T14:02:00"})"
                                  << "You started a video room" << "14:02";
        // With no sender id, the local _state marks the record as this line's own, so it reads
        // "You". It has no created_at, so there is no clock.
        QTest::newRow("my start, still sending") << R"({"client_id": "k", "_state": "sending", "body": "Started a video room"})"
                                                 << "You started a video room" << "";
        QTest::newRow("another line's, named") << R"({"id": "9", "sender_account_id": 2, "sender_name": "Dr Flynn", "body": "Started a video room", "created_at": "2026-12-17T09:05:00"})"
                                               << "Dr Flynn started a video room" << "09:05";
        // With no sender_name, the name comes from the directory. The unreadable created_at "bad"
        // gives no clock rather than a wrong one.
        QTest::newRow("another line's, from the directory") << R"({"id": "9", "sender_account_id": 2, "body": " Started a video room", "created_at": "bad"})"
                                                            << "Surgery started a video room" << "";
        // The end message is shown as written, apart from trimming.
        QTest::newRow("the end") << R"({"id": "9", "sender_account_id": 2, "body": "  Video room ended · 12 min ", "created_at": "2026-12-17T14:14:00"})"
                                 << "Video room ended · 12 min" << "14:14";
    }
    void roomEvents()
    {
        QFETCH(QString, message);
        QFETCH(QString, words);
        QFETCH(QString, clock);
        const ChatData data = business();
        const Json record = Json::parse(message.toStdString());
        const ThreadRow row = threadRow(ChatLookups(data), record, true);
        QCOMPARE(row.kind, ThreadRow::RoomEvent);
        QCOMPARE(row.body, words);
        QCOMPARE(row.footer, clock);
        // roomEventLine joins the words and the clock with " · " only when there is a clock.
        QCOMPARE(roomEventLine(ChatLookups(data), record), clock.isEmpty() ? words : words + " · " + clock);
        // Room events offer no actions at all.
        QVERIFY(messageActions(row).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestThreadRows)
#include "tst_threadrows.moc"
