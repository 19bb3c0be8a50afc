// The chat list worked out from the chat's records: which body shows, when
// the search box does, the rows' texts, the row time, and the new chat
// sheet's pick.

#include "chat/chatlistrows.h"
#include "chat/newchat.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::chat;

namespace {

// A local time; utc() below turns local times into UTC texts, and chatWhen reads them back against
// this moment.
const QDateTime Now = QDateTime(QDate(2026, 12, 17), QTime(12, 0)); // local

QString utc(const QDateTime &local)
{
    // Times are sent as UTC with milliseconds, as record times would be.
    return local.toUTC().toString(Qt::ISODateWithMs);
}

Json conversation(int n)
{
    // A group with accounts 1 and 2 and a null last message, so its row reads "No messages yet".
    return Json{{"id", "c" + std::to_string(n)},
                {"kind", "group"},
                {"title", "Team " + std::to_string(n)},
                {"members", Json::array({Json{{"account_id", 1}}, Json{{"account_id", 2}}})},
                {"last_message", nullptr}};
}

// Line 1 with `conversations` groups named "Team 1" and on, and `lines`
// other lines in its directory.
ChatData business(int conversations, int lines = 1)
{
    ChatData d;
    d.myAccountId = 1;
    for (int i = 0; i < lines; ++i)
        d.lines.append(Json{{"account_id", 2 + i}, {"name", "Line " + std::to_string(2 + i)}});
    for (int i = 1; i <= conversations; ++i)
        d.conversations.append(conversation(i));
    return d;
}

ChatListInputs inputs(const QString &search = {})
{
    // Ready, with a fixed now, so the row times do not depend on when the test runs.
    ChatListInputs in;
    in.search = search;
    in.ready = true;
    in.now = Now;
    return in;
}

} // namespace

// Lets ChatBody be a column in body_data.
Q_DECLARE_METATYPE(tellwick::chat::ChatBody)

class TestChatList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void body_data()
    {
        QTest::addColumn<int>("conversations");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("search");
        QTest::addColumn<ChatBody>("body");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("searchShown");
        QTest::addColumn<bool>("penEnabled");
        // The search box shows while loading, even though there are no rows yet.
        QTest::newRow("loading") << 5 << 1 << false << "" << ChatBody::Loading << "" << 0 << true << true;
        // The box appears at five conversations: four do not show it, five do.
        QTest::newRow("four conversations: no search box") << 4 << 1 << true << "" << ChatBody::Rows << "" << 4 << false << true;
        QTest::newRow("five conversations: the search box") << 5 << 1 << true << "" << ChatBody::Rows << "" << 5 << true << true;
        // The query is trimmed and matched regardless of case, so " TEAM 3 " finds only "Team 3".
        QTest::newRow("search narrows, the box stays") << 5 << 1 << true << " TEAM 3 " << ChatBody::Rows << "" << 1 << true << true;
        // With text in the search the box stays even for two conversations, and the note quotes
        // the trimmed query.
        QTest::newRow("no match: the query in quotes, the box stays")
            << 2 << 1 << true << " xyz " << ChatBody::Note << "No chat matches \"xyz\"." << 0 << true << true;
        QTest::newRow("no chats yet") << 0 << 2 << true << "" << ChatBody::Note << "No chats yet. Tap the pen to start one." << 0
                                      << false << true;
        // The pen is disabled only when the directory has no other line at all.
        QTest::newRow("nobody else: the pen is off")
            << 0 << 0 << true << "" << ChatBody::Note << "Nobody else in your business has an app line yet." << 0 << false
            << false;
    }
    void body()
    {
        QFETCH(int, conversations);
        QFETCH(int, lines);
        QFETCH(bool, ready);
        QFETCH(QString, search);
        ChatListInputs in = inputs(search);
        in.ready = ready;
        const ChatListView view = chatListView(business(conversations, lines), in);
        QTEST(view.body, "body");
        QTEST(view.note, "note");
        // The size is turned into int to match the column's type.
        QTEST(int(view.rows.size()), "rows");
        QTEST(view.searchShown, "searchShown");
        QTEST(view.penEnabled, "penEnabled");
    }

    // The rows' texts, for a group, direct chats with each presence and a
    // conversation without messages; the open one is selected.
    void rows_data()
    {
        QTest::addColumn<QString>("conversation"); // JSON
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("presence");
        QTest::addColumn<bool>("hasDot");
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("emphasised");
        // A last message one hour before Now, so every row that has it gets a time.
        const QString last = QStringLiteral(R"("last_message": {"body": "hi"}, "last_message_at": ")") + utc(Now.addSecs(-3600)) + "\"";
        // unread_count is given as the text "2" and still counts as 2; three members make "3
        // people", and a group gets no dot.
        QTest::newRow("group of three") << QStringLiteral(R"({"id": "g", "kind": "group", "title": "Desk", "members": [{"account_id": 1}, {"account_id": 2}, {"account_id": 3}], "unread_count": "2", )") + last + "}"
                                        << "Desk" << "3 people" << "" << false << 2 << true;
        // The title is the other member's name, and "push" presence from the directory's account 3
        // reads as "Asleep - rings when called".
        QTest::newRow("direct, asleep") << QStringLiteral(R"({"id": "d", "kind": "direct", "members": [{"account_id": 1}, {"account_id": 3, "name": "Back office"}], )") + last + "}"
                                        << "Back office" << "Asleep - rings when called" << "push" << true << 0 << false;
        QTest::newRow("direct, on a call") << QStringLiteral(R"({"id": "d", "kind": "direct", "members": [{"account_id": 1}, {"account_id": 2, "name": "Surgery"}], "unread_count": 1, )") + last + "}"
                                           << "Surgery" << "On a call" << "busy" << true << 1 << true;
        // Account 4 is not in the directory, so the second line is a single space; the dot stays
        // because there is another member.
        QTest::newRow("direct, presence unknown: a blank keeps the line")
            << QStringLiteral(R"({"id": "d", "kind": "direct", "members": [{"account_id": 1}, {"account_id": 4, "name": "Gone"}], )") + last + "}"
            << "Gone" << " " << "" << true << 0 << false;
        // No member besides account 1: the row falls back to the group's "title" and shows no dot.
        QTest::newRow("direct without another member: no dot")
            << QStringLiteral(R"({"id": "d", "kind": "direct", "title": "Me alone", "members": [{"account_id": 1}], )") + last + "}"
            << "Me alone" << " " << "" << false << 0 << false;
        // last_message is null, so "No messages yet" shows and, as rows() checks, no time even
        // though last_message_at is set.
        QTest::newRow("no messages yet") << QStringLiteral(R"({"id": "g", "kind": "group", "title": "New", "members": [], "last_message": null, "last_message_at": "2026-12-17T10:00:00Z"})")
                                         << "New" << "No messages yet" << "" << false << 0 << false;
    }
    void rows()
    {
        QFETCH(QString, conversation);
        ChatData d;
        d.myAccountId = 1;
        d.lines = {Json{{"account_id", 2}, {"name", "Surgery"}, {"presence", "busy"}},
                   Json{{"account_id", 3}, {"name", "Back office"}, {"presence", "push"}}};
        d.conversations = {Json::parse(conversation.toStdString())};
        ChatListInputs in = inputs();
        // The open id is the row's own id, so the single row must come back selected.
        in.openId = textOf(d.conversations.first(), "id");
        const ChatListView view = chatListView(d, in);
        QCOMPARE(view.rows.size(), 1);
        const ChatRow &row = view.rows.first();
        QTEST(row.title, "title");
        QTEST(row.second, "second");
        QTEST(row.presence, "presence");
        QTEST(row.hasDot, "hasDot");
        QTEST(row.unread, "unread");
        QTEST(row.emphasised(), "emphasised");
        QVERIFY(row.selected);
        // A time shows exactly when the conversation has a last message.
        QCOMPARE(row.when.isEmpty(), d.conversations.first().value("last_message", Json()).is_null());
    }

    void videoRoomOnTheSecondLine()
    {
        ChatData d = business(2);
        ChatListInputs in = inputs();
        // Only "c2" has an open room, so only the second row changes its second line.
        in.roomOpen = [](const QString &id) { return id == u"c2"; };
        const ChatListView view = chatListView(d, in);
        QCOMPARE(view.rows[0].second, QStringLiteral("No messages yet"));
        QCOMPARE(view.rows[1].second, QStringLiteral("Video room open"));
        QVERIFY(view.rows[1].roomOpen);
    }

    void when_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Today shows the time; any other day shows day and month, even yesterday at 23:50.
        QTest::newRow("today at 09:05") << utc(QDateTime(Now.date(), QTime(9, 5))) << "09:05";
        QTest::newRow("yesterday at 23:50") << utc(QDateTime(Now.date().addDays(-1), QTime(23, 50)))
                                            << Now.date().addDays(-1).toString(QStringLiteral("dd/MM"));
        QTest::newRow("7 March") << utc(QDateTime(QDate(2026, 3, 7), QTime(12, 0))) << "07/03";
        // The same day and month one year earlier shows "17/12", not a time, so the whole date is
        // compared.
        QTest::newRow("a year ago today") << utc(QDateTime(Now.date().addYears(-1), QTime(9, 5))) << "17/12";
        QTest::newRow("with an offset, today here")
            << QDateTime(Now.date(), QTime(8, 0)).toOffsetFromUtc(3600).toString(Qt::ISODate) << "08:00";
        // Text that is not a time, and an empty one, both give no time.
        QTest::newRow("not a time") << "yesterday" << "";
        QTest::newRow("absent") << "" << "";
    }
    void when()
    {
        QFETCH(QString, text);
        QTEST(chatWhen(text, Now), "expected");
    }

    // Ticks and unticks in order, then the name: the button and its state.
    void newChatPick_data()
    {
        // Each id flips one line: ticked if it was not, unticked if it was.
        QTest::addColumn<QList<qint64>>("toggles"); // each toggles one line
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<qint64>>("ticked");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("canStart");
        using Ids = QList<qint64>;
        QTest::newRow("nothing ticked") << Ids{} << "" << Ids{} << false << "Start chat" << false;
        QTest::newRow("one line") << Ids{3} << "" << Ids{3} << false << "Start chat" << true;
        QTest::newRow("two lines, no name") << Ids{3, 2} << "" << Ids{3, 2} << true << "Start group" << false;
        QTest::newRow("two lines, a blank name") << Ids{3, 2} << "   " << Ids{3, 2} << true << "Start group" << false;
        // A group needs a name that is not blank after trimming; one line needs no name.
        QTest::newRow("two lines, named") << Ids{3, 2} << " Desk " << Ids{3, 2} << true << "Start group" << true;
        QTest::newRow("one of two unticked") << Ids{3, 2, 3} << "" << Ids{2} << false << "Start chat" << true;
        // Order follows ticking: 3, 2, 4, then 3 is unticked and ticked again, so it ends up last
        // as {2, 4, 3}.
        QTest::newRow("ticked again goes last") << Ids{3, 2, 4, 3, 3} << "x" << Ids{2, 4, 3} << true << "Start group" << true;
        QTest::newRow("all unticked") << Ids{3, 3} << "" << Ids{} << false << "Start chat" << false;
    }
    void newChatPick()
    {
        QFETCH(QList<qint64>, toggles);
        QFETCH(QString, name);
        NewChatPick pick;
        for (const qint64 id : toggles)
            pick.setTicked(id, !pick.ticked.contains(id));
        pick.groupName = name;
        QTEST(pick.ticked, "ticked");
        QTEST(pick.isGroup(), "group");
        QTEST(pick.buttonText(), "button");
        QTEST(pick.canStart(), "canStart");
    }
};

QTEST_GUILESS_MAIN(TestChatList)
#include "tst_chatlist.moc"
