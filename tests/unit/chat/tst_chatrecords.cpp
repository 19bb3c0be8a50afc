// The chat's rules that need no service: previews, merging, clearing, the
// lookups the screens use, the error texts, file types and sizes, and the
// client ids.

#include "chat/chatfiletypes.h"
#include "chat/chatlookups.h"
#include "chat/chatrecords.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace tellwick;
using namespace tellwick::chat;

namespace {

// Wraps Json::parse so each fixture below can be written as literal JSON text.
Json parsed(const char *text)
{
    return Json::parse(text);
}

// The directory and conversations of a small business seen from line 1.
ChatData business()
{
    ChatData d;
    // Account 1 is this line. The isMine checks and the titles that skip this line's own member
    // both depend on it.
    d.myAccountId = 1;
    d.lines = {
        parsed(R"({"account_id": 2, "name": "Surgery", "extension": "1234", "username": "u2", "mobile": "+353871234567", "presence": "busy"})"),
        parsed(R"({"account_id": "3", "name": null, "extension": "  ", "username": " 5678 ", "mobile": "+442079460000"})"),
        parsed(R"({"account_id": 4.0, "name": "Office", "extension": "", "username": ""})"),
    };
    // g1 has a padded title and an unread count of 2. g2 has an empty title, a nameless member 9
    // and an unread count as text ("3"). d1 has no "kind", a bare number among its members and a
    // null unread count. g3 holds only this line.
    d.conversations = {
        parsed(R"({"id": "g1", "kind": "group", "title": "  Front desk ", "members": [{"account_id": 1, "name": "Me"}, {"account_id": 2, "name": "Surgery"}], "unread_count": 2})"),
        parsed(R"({"id": "g2", "kind": "group", "title": "", "members": [{"account_id": "1", "name": "Me"}, {"account_id": 9, "name": null}], "unread_count": "3"})"),
        parsed(R"({"id": "d1", "members": [{"account_id": 1, "name": "Me"}, 7, {"account_id": 8, "name": "Left the business"}], "unread_count": null})"),
        parsed(R"({"id": "g3", "kind": "group", "members": [{"account_id": 1, "name": "Me"}]})"),
    };
    return d;
}

// A fixed UTC instant keeps every offset used below, such as addSecs(-60), reproducible from run
// to run.
const QDateTime Now = QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());

// Converts to UTC before formatting, so every created_at string carries an explicit UTC marker and
// millisecond precision.
std::string at(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QFETCH reads in the
// slot of the same name.
class TestChatRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The text is JSON. A real is truncated (42.9 gives 42), numeric text is read after trimming,
    // and text that does not parse, null, and a real far outside the qint64 range all give 0.
    void asIntReadsNumbersAndText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "42" << qint64(42);
        QTest::newRow("real truncated") << "42.9" << qint64(42);
        QTest::newRow("numeric text") << R"(" 42 ")" << qint64(42);
        QTest::newRow("text that does not parse") << R"("4x")" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("huge real") << "1e300" << qint64(0);
    }
    // Parsing the column as JSON makes "42" a number and the quoted " 42 " a string, so both input
    // types go through asInt.
    void asIntReadsNumbersAndText()
    {
        QFETCH(QString, value);
        QFETCH(qint64, expected);
        QCOMPARE(asInt(Json::parse(value.toStdString())), expected);
    }

    // A body of 90 characters is kept whole, while 91 characters are cut to the first 90 plus one
    // appended character. Deleted takes priority over a null body. An empty body with an
    // attachment reads "Sent a file", and a null body without one reads "New message".
    void preview_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // Ninety copies of 'a', reused in both the whole and the cut row.
        const QString ninety(90, u'a');
        QTest::newRow("90 characters whole") << QString(R"({"body":"%1"})").arg(ninety) << ninety;
        QTest::newRow("91 characters cut")
            << QString(R"({"body":"%1b"})").arg(ninety) << ninety + QChar(0x2026);
        QTest::newRow("trimmed") << R"({"body":"  hi  "})" << "hi";
        QTest::newRow("deleted") << R"({"body":null,"deleted":true})" << "Message deleted";
        QTest::newRow("file without text")
            << R"({"body":"","attachment":{"name":"a.pdf"}})" << "Sent a file";
        QTest::newRow("nothing") << R"({"body":null})" << "New message";
    }
    void preview()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // The call is qualified as chat::preview because, inside this member function, an
        // unqualified name would find the test slot itself.
        QCOMPARE(chat::preview(Json::parse(message.toStdString())), expected);
    }

    // A pending record is replaced by the service's copy through its client
    // id, a known message through its id; the list stays in time order and
    // keys the service added survive.
    void mergeReplacesByIdOrClientId()
    {
        // The starting list holds confirmed m1 at Now-60 and a pending record at Now. The pending
        // record is known only by client id and carries the local _state key.
        QList<Json> messages{
            Json{{"id", "m1"}, {"body", "first"}, {"created_at", at(Now.addSecs(-60))}},
            Json{{"client_id", "c-2"}, {"body", "pending"}, {"created_at", at(Now)}, {"_state", "sending"}},
        };
        // The service's copy shares client_id c-2 with the pending record, so it replaces it
        // rather than being appended. Its time of Now-30 still falls after m1's Now-60, so it
        // stays at index 1.
        merge(messages, Json{{"id", "m2"}, {"client_id", "c-2"}, {"body", "pending"}, {"created_at", at(Now.addSecs(-30))},
                             {"reactions", Json::array({"+1"})}},
              Now);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(textOf(messages[1], "id"), QStringLiteral("m2"));
        QVERIFY(!messages[1].contains("_state"));
        QVERIFY(messages[1].contains("reactions"));

        // The known id m1 is replaced in place. Its new time of Now-10 is later than m2's Now-30,
        // so the two swap.
        merge(messages, Json{{"id", "m1"}, {"body", "edited"}, {"created_at", at(Now.addSecs(-10))}}, Now);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(textOf(messages[0], "id"), QStringLiteral("m2")); // re-ordered by time
        QCOMPARE(textOf(messages[1], "body"), QStringLiteral("edited"));

        // The unknown id m0 is added. Its time of Now-3600 is the oldest, so it lands first.
        merge(messages, Json{{"id", "m0"}, {"created_at", at(Now.addSecs(-3600))}}, Now);
        QCOMPARE(textOf(messages[0], "id"), QStringLiteral("m0"));
    }

    // Clearing at Now-30 drops m1 (Now-60) and keeps m2 (Now). Clearing exactly at Now-60 drops m1
    // too, so a message at the cleared instant counts as cleared. With an empty or unreadable
    // time, every confirmed message goes. In every row, the pending and failed records survive
    // even though they are the oldest.
    void clearedKeepsNewerAndPending_data()
    {
        QTest::addColumn<QString>("clearedAt");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("between two messages") << QString::fromStdString(at(Now.addSecs(-30))) << QStringList{"newer", "pending", "failed"};
        QTest::newRow("at a message's own time") << QString::fromStdString(at(Now.addSecs(-60))) << QStringList{"newer", "pending", "failed"};
        QTest::newRow("no time") << QString() << QStringList{"pending", "failed"};
        QTest::newRow("unreadable time") << "yesterday" << QStringList{"pending", "failed"};
    }
    void clearedKeepsNewerAndPending()
    {
        QFETCH(QString, clearedAt);
        QFETCH(QStringList, kept);
        QList<Json> messages{
            Json{{"id", "m1"}, {"body", "older"}, {"created_at", at(Now.addSecs(-60))}},
            Json{{"client_id", "p"}, {"body", "pending"}, {"created_at", at(Now.addSecs(-120))}, {"_state", "sending"}},
            Json{{"client_id", "f"}, {"body", "failed"}, {"created_at", at(Now.addSecs(-120))}, {"_state", "failed"}},
            Json{{"id", "m2"}, {"body", "newer"}, {"created_at", at(Now)}},
        };
        dropCleared(messages, clearedAt, Now);
        QStringList bodies;
        for (const Json &m : messages)
            bodies << bodyOf(m);
        // Both lists are sorted before the comparison, so only which bodies survive is checked,
        // not their order.
        bodies.sort();
        kept.sort();
        QCOMPARE(bodies, kept);
    }

    // For g2, the empty title falls back to the other member's name, and member 9's null name
    // becomes "Former member". For g3 only this line is a member, so the title is "Chat", as it is
    // for an unknown id. d1 has no title, so its title comes from the other members, and only
    // member 8 contributes.
    void titles_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::newRow("group title trimmed") << "g1" << "Front desk";
        QTest::newRow("untitled group, member without a name") << "g2" << "Former member";
        QTest::newRow("only this line") << "g3" << "Chat";
        QTest::newRow("not in the list") << "zz" << "Chat";
        QTest::newRow("other members' names") << "d1" << "Left the business";
    }
    void titles()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        const ChatData data = business();
        QCOMPARE(ChatLookups(data).titleFor(id), title);
    }

    void namesKindsAndMembers()
    {
        const ChatData data = business();
        const ChatLookups look(data);
        QCOMPARE(look.nameOf(Json(2)), QStringLiteral("Surgery"));
        QCOMPARE(look.nameOf(Json("2")), QStringLiteral("Surgery"));
        QCOMPARE(look.nameOf(Json(3)), QStringLiteral("Line")); // a line whose name is null
        QCOMPARE(look.nameOf(Json(8)), QStringLiteral("Left the business"));
        QCOMPARE(look.nameOf(Json(9)), QStringLiteral("Former member"));
        QCOMPARE(look.nameOf(Json(99)), QStringLiteral("Former member"));
        // A missing "kind" and an unknown id both read as "direct".
        QCOMPARE(look.kindOf(QStringLiteral("d1")), QStringLiteral("direct"));
        QCOMPARE(look.kindOf(QStringLiteral("zz")), QStringLiteral("direct"));
        QCOMPARE(look.kindOf(QStringLiteral("g1")), QStringLiteral("group"));
        QCOMPARE(look.memberCount(QStringLiteral("d1")), 2); // the bare number is not a member map
        QCOMPARE(look.memberCount(QStringLiteral("zz")), 0);
        QCOMPARE(look.otherOf(QStringLiteral("d1")), std::nullopt); // no "kind": not exactly "direct"
        // The unread total is 5: g1's 2, plus g2's text "3", plus nothing for d1's null.
        QCOMPARE(look.unread(), 5);
        QCOMPARE(look.extensionOf(2), std::optional<QString>(QStringLiteral("1234")));
        QCOMPARE(look.extensionOf(3), std::optional<QString>(QStringLiteral("5678")));
        QCOMPARE(look.extensionOf(4), std::nullopt);
        QCOMPARE(look.extensionOf(std::nullopt), std::nullopt);
        QCOMPARE(look.presenceOf(2), std::optional<QString>(QStringLiteral("busy")));
        QCOMPARE(look.presenceOf(3), std::nullopt);

        // A record with a local _state counts as this line's own even when the sender field names
        // account 2. A sender id written as text "1" also matches.
        QVERIFY(look.isMine(Json{{"_state", "failed"}, {"sender_account_id", 2}}));
        QVERIFY(look.isMine(Json{{"sender_account_id", "1"}}));
        QVERIFY(!look.isMine(Json{{"sender_account_id", 2}}));
        // With myAccountId reset, nothing counts as mine, not even sender 1.
        ChatData noAccount = data;
        noAccount.myAccountId.reset();
        QVERIFY(!ChatLookups(noAccount).isMine(Json{{"sender_account_id", 1}}));
    }

    void lineForNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<qint64>("account"); // 0: none
        QTest::newRow("extension") << "1234" << qint64(2);
        QTest::newRow("user name standing in for the extension") << "56-78" << qint64(3);
        QTest::newRow("unknown extension") << "999" << qint64(0);
        QTest::newRow("Irish mobile written locally") << "087 123 4567" << qint64(2);
        QTest::newRow("British number with 00") << "0044 20 7946 0000" << qint64(3);
        QTest::newRow("British number with 44") << "44 (20) 7946.0000" << qint64(3);
        QTest::newRow("not +353 or +44") << "+1 212 555 0100" << qint64(0);
        QTest::newRow("too long") << "087 123 4567 8901" << qint64(0);
        QTest::newRow("no digits") << "reception" << qint64(0);
    }
    void lineForNumbers()
    {
        QFETCH(QString, number);
        QFETCH(qint64, account);
        const ChatData data = business();
        const std::optional<qint64> found = ChatLookups(data).lineFor(number);
        // value_or(0) maps "no line" to 0, so a single column covers both outcomes.
        QCOMPARE(found.value_or(0), account);
    }

    void e164_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: none
        // A leading 0 becomes +353, a leading 00 becomes +, and a bare 353 gains a +. Six or
        // twelve digits after the code are rejected, while the nine and ten digits in the passing
        // rows are accepted. Letters anywhere give nullopt, which the compare reads as an empty
        // string.
        QTest::newRow("local Irish") << " 087 123 4567 " << "+353871234567";
        QTest::newRow("00 prefix") << "0044 20 7946 0000" << "+442079460000";
        QTest::newRow("country code without plus") << "353871234567" << "+353871234567";
        QTest::newRow("six digits after the code") << "+353 123456" << "";
        QTest::newRow("twelve digits after the code") << "+353 1234 5678 9012" << "";
        QTest::newRow("letters") << "+353 87 CALL ME" << "";
    }
    void e164()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(chatE164(text).value_or(QString()), expected);
    }

    void openRoomStart_data()
    {
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<bool>("endedAfter");
        QTest::addColumn<bool>("running");
        // A start message 179 minutes old still counts as a running room, but one 180 minutes old
        // does not. A later "Video room ended" message closes the room however recent the start
        // was.
        QTest::newRow("2 h 59 min") << 179 << false << true;
        QTest::newRow("3 h") << 180 << false << false;
        QTest::newRow("ended later") << 10 << true << false;
    }
    void openRoomStart()
    {
        QFETCH(int, minutesAgo);
        QFETCH(bool, endedAfter);
        QFETCH(bool, running);
        ChatData data = business();
        // The leading space in the start body shows that the text is trimmed before it is
        // recognised.
        data.messages = {Json{{"id", "m1"}, {"body", " Started a video room"}, {"created_at", at(Now.addSecs(-60 * minutesAgo))}},
                         Json{{"id", "m2"}, {"body", "see you there"}, {"created_at", at(Now.addSecs(-30))}}};
        if (endedAfter)
            data.messages.append(Json{{"id", "m3"}, {"body", "Video room ended"}, {"created_at", at(Now.addSecs(-20))}});
        // Passing local time for the same instant shows that the three-hour window compares
        // instants, not wall-clock text against the UTC created_at values.
        const std::optional<Json> start = ChatLookups(data).openRoomStart(Now.toLocalTime());
        QCOMPARE(start.has_value(), running);
        if (running)
            QCOMPARE(textOf(*start, "id"), QStringLiteral("m1"));
    }

    void errorWords_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        // _error 0 means the server could not be reached, and it wins over any _message. A 403
        // with a known _message gets its own text, while a bare 403 gets the generic refusal. 502
        // and 503 share one text, and any other status is quoted by number.
        QTest::newRow("unreachable") << R"({"_error":0,"_message":"no_business"})" << "No connection to the server right now.";
        QTest::newRow("no business") << R"({"_error":403,"_message":"no_business"})"
                                     << "This line is not part of a business, so there is nobody to chat with.";
        QTest::newRow("suspended") << R"({"_error":403,"_message":"line_suspended"})" << "This line is suspended.";
        QTest::newRow("429") << R"({"_error":429})" << "Too many messages at once. Wait a moment and try again.";
        QTest::newRow("413") << R"({"_error":413})" << "That is too large to send.";
        QTest::newRow("502") << R"({"_error":502})" << "Chat is not reachable right now.";
        QTest::newRow("503") << R"({"_error":503})" << "Chat is not reachable right now.";
        QTest::newRow("403") << R"({"_error":403})" << "This line cannot use chat.";
        QTest::newRow("other") << R"({"_error":418})" << "Something went wrong (HTTP 418).";
    }
    void errorWords()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QCOMPARE(words(Json::parse(failure.toStdString())), expected);
    }

    void changeWords_data()
    {
        QTest::addColumn<QString>("result"); // empty: no result
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        // The action text is inserted verbatim into each sentence. A default LineResult means no
        // result at all, which reads as signed out. A 404 reads as a service too old for the
        // action. A bare 403 falls back to the same refusal text as words().
        QTest::newRow("signed out") << "" << "delete messages" << "Sign in to delete messages.";
        QTest::newRow("older service") << R"({"_error":404})" << "clear chats"
                                       << "You cannot clear chats yet. It comes with a server update.";
        QTest::newRow("not the sender") << R"({"_error":403,"_message":"not_sender"})" << "delete messages"
                                        << "You can only delete your own messages for everyone.";
        QTest::newRow("refused") << R"({"_error":403})" << "delete messages" << "This line cannot use chat.";
    }
    void changeWords()
    {
        QFETCH(QString, result);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        // An empty column builds a default LineResult; every other row parses the failure JSON
        // into one.
        const LineResult r = result.isEmpty() ? LineResult() : LineResult(Json::parse(result.toStdString()));
        QCOMPARE(chat::changeWords(r, action), expected);
    }

    void fileTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        // The extension is matched without regard to case, and only the text after the last dot
        // counts. A name with no dot, or an unknown extension, gets the generic binary type.
        QTest::newRow("upper case") << "HOLIDAY.JPG" << "image/jpeg";
        QTest::newRow("last dot counts") << "report.final.docx"
                                         << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        QTest::newRow("no dot") << "README" << "application/octet-stream";
        QTest::newRow("unknown") << "tool.exe" << "application/octet-stream";
        QTest::newRow("sheet") << "a.xlsx" << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    }
    void fileTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QCOMPARE(chatMimeFor(name), mime);
    }

    void fileSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Units step by 1000, not 1024. Below 1000 the size is shown in bytes. Kilobytes are
        // rounded to whole numbers (1,499 gives 1 and 1,500 gives 2). Megabytes keep one decimal
        // below 10 and are whole from 10 upward.
        QTest::newRow("999") << qint64(999) << "999 B";
        QTest::newRow("1,000") << qint64(1000) << "1 KB";
        QTest::newRow("1,499") << qint64(1499) << "1 KB";
        QTest::newRow("1,500") << qint64(1500) << "2 KB";
        QTest::newRow("1,000,000") << qint64(1'000'000) << "1.0 MB";
        QTest::newRow("2,500,000") << qint64(2'500'000) << "2.5 MB";
        QTest::newRow("10,000,000") << qint64(10'000'000) << "10 MB";
        QTest::newRow("one byte over the limit") << FileLimit + 1 << "26 MB";
    }
    void fileSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(chatFileSize(bytes), text);
    }

    // Random, version 4, variant 1, lower-case hex in 8-4-4-4-12.
    void clientIds()
    {
        static const QRegularExpression form(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        // Two hundred ids all land in the set only if none repeat, so a collision would make the
        // size check at the end fail.
        for (int i = 0; i < 200; ++i) {
            const QString id = uuidV4();
            // QVERIFY2 prints the offending id when it does not match the pattern.
            QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 200);
    }

    void localKeysNeverTravel()
    {
        // forService strips the underscore-prefixed local keys shown here (_state, _why, _bytes)
        // and passes client_id and body through unchanged.
        const Json record{{"client_id", "c"}, {"_state", "failed"}, {"_why", "x"}, {"_bytes", "..."}, {"body", "b"}};
        QCOMPARE(forService(record), (Json{{"client_id", "c"}, {"body", "b"}}));
    }
};

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestChatRecords)
#include "tst_chatrecords.moc"
