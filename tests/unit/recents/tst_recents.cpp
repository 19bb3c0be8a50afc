// The recents screen's state: what a call's tile says (outcome, name, day
// texts, across a change of summer time), deleting one call and clearing
// them all with the missed-call badge, the call's actions and where they go,
// the wide column's filter and headings, and the lists waking at midnight.

#include "callrecords.h"
#include "mainscreen.h"

#include "keypad/dialling.h"
#include "recents/callhistory.h"
#include "recents/historymodel.h"
#include "recents/historytexts.h"
#include "recents/recents.h"
#include "records/activitylog.h"
#include "records/recordstore.h"
#include "records/whentext.h"
#include "contacts/phonebook.h"
#include "shell/navigation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

// Every local time below is in Europe/Dublin (set in main): summer time
// began at 01:00 on 29 March 2026 (a day of 23 hours) and ended at 02:00 on
// 25 October 2026 (a day of 25 hours).

namespace {

QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

CallRecord call(const QString &number, const QString &name, bool incoming, bool answered, qint64 seconds = 0,
                QDateTime when = at(2026, 12, 16, 9, 5))
{
    return callRecord(number, name, incoming, answered, seconds, when);
}

// The main screen state at 10:00 on 16 December 2026 with the calls added
// oldest first, so the history lists them newest first.
struct Recent : MainScreen {
    explicit Recent(const QList<CallRecord> &oldestFirst = {})
    {
        for (const CallRecord &r : oldestFirst)
            state->history()->addRecord(r);
        listen();
    }
    // Calls placed from the screen are noted instead of dialled.
    void listen()
    {
        QObject::connect(state->recents(), &Recents::callWanted, state->recents(),
                         [this](const Contact &c) { calls << c.name + QStringLiteral(" ") + c.number; });
        state->dialling()->setCallPlacer([](bool) {});
    }
    HistoryModel *rows() const { return state->recents()->calls(); }
    QVariant role(HistoryModel *model, int row, int role) const { return model->data(model->index(row), role); }
    QVariant record(int row) const { return role(rows(), row, HistoryModel::RecordRole); }
    QStringList column(HistoryModel *model, int r) const
    {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row)
            out << role(model, row, r).toString();
        return out;
    }
    QList<CallRecord> stored()
    {
        const auto text = QCoro::waitFor(store.getString(QString::fromLatin1(store_keys::History)));
        return text ? decodeHistory(*text, clock->now()).value_or(QList<CallRecord>{}) : QList<CallRecord>{};
    }
    int badge() const { return state->navigation()->badgeFor(Navigation::Recents); }

    QStringList calls;
};

} // namespace

class TestRecents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The rows below mean nothing unless the zone has summer time.
        QCOMPARE(at(2026, 3, 29, 0, 30).offsetFromUtc(), 0);
        QCOMPARE(at(2026, 3, 29, 23, 59).offsetFromUtc(), 3600);
    }

    void cleanup()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void outcome_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("missed");

        QTest::newRow("answered after 0 s") << true << true << qint64(0) << "0:00" << "call_received" << "green" << false;
        QTest::newRow("seconds keep two digits") << false << true << qint64(65) << "1:05" << "call_made" << "green" << false;
        QTest::newRow("an hour stays in minutes") << false << true << qint64(3600) << "60:00" << "call_made" << "green"
                                                  << false;
        QTest::newRow("75 minutes") << true << true << qint64(4500) << "75:00" << "call_received" << "green" << false;
        QTest::newRow("outgoing, not answered") << false << false << qint64(0) << "No answer" << "call_made" << "redText"
                                                << false;
        QTest::newRow("incoming, not answered") << true << false << qint64(0) << "Missed" << "call_missed" << "redText"
                                                << true;
    }

    void outcome()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, answered);
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(QString, colour);
        QFETCH(bool, missed);
        const CallRecord r = call(QStringLiteral("1003"), {}, incoming, answered, seconds);
        QCOMPARE(outcomeText(r), text);
        QCOMPARE(outcomeIcon(r), icon);
        QCOMPARE(outcomeColour(r), colour);
        QCOMPARE(isMissed(r), missed);
    }

    void whenAndHeading_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("heading");

        const QDateTime morning = at(2026, 12, 16, 10, 0);
        QTest::newRow("today: the clock with leading zeros") << at(2026, 12, 16, 9, 5) << morning << "09:05" << "TODAY";
        QTest::newRow("today at midnight") << at(2026, 12, 16, 0, 0) << morning << "00:00" << "TODAY";
        QTest::newRow("yesterday 23:58") << at(2026, 12, 15, 23, 58) << morning << "Yesterday 23:58" << "YESTERDAY";
        QTest::newRow("yesterday, 2 minutes ago") << at(2026, 12, 15, 23, 58) << at(2026, 12, 16, 0, 0)
                                                  << "Yesterday 23:58" << "YESTERDAY";
        QTest::newRow("two days ago, a day after the hour") << at(2026, 12, 14, 10, 30) << morning << "14 Dec 10:30"
                                                            << "EARLIER";
        QTest::newRow("this year: day without a leading zero") << at(2026, 3, 7, 9, 15) << morning << "7 Mar 09:15"
                                                               << "EARLIER";
        QTest::newRow("31 December of last year") << at(2025, 12, 31, 14, 3) << morning << "31 Dec 2025 14:03"
                                                  << "EARLIER";
        QTest::newRow("yesterday was last year") << at(2026, 12, 31, 23, 58) << at(2027, 1, 1, 0, 1)
                                                 << "Yesterday 23:58" << "YESTERDAY";
        QTest::newRow("a later day") << at(2026, 12, 17, 8, 0) << morning << "17 Dec 08:00" << "EARLIER";

        // Summer time began at 01:00 on 29 March: that day had 23 hours.
        QTest::newRow("spring: 23:59 on the short day, at 00:01")
            << at(2026, 3, 29, 23, 59) << at(2026, 3, 30, 0, 1) << "Yesterday 23:59" << "YESTERDAY";
        QTest::newRow("spring: 00:30 on the short day, next morning")
            << at(2026, 3, 29, 0, 30) << at(2026, 3, 30, 0, 1) << "Yesterday 00:30" << "YESTERDAY";
        QTest::newRow("spring: the night before the change is two days back")
            << at(2026, 3, 28, 23, 59) << at(2026, 3, 30, 0, 1) << "28 Mar 23:59" << "EARLIER";
        QTest::newRow("spring: the change day itself, after the jump")
            << at(2026, 3, 29, 0, 30) << at(2026, 3, 29, 23, 59) << "00:30" << "TODAY";
        // Summer time ended at 02:00 on 25 October: that day had 25 hours.
        QTest::newRow("autumn: 23:59 on the long day, at 00:01")
            << at(2026, 10, 25, 23, 59) << at(2026, 10, 26, 0, 1) << "Yesterday 23:59" << "YESTERDAY";
        QTest::newRow("autumn: 00:01 on the long day, at 23:59 of it")
            << at(2026, 10, 25, 0, 1) << at(2026, 10, 25, 23, 59) << "00:01" << "TODAY";
        QTest::newRow("autumn: the night before, 24 h 2 min later")
            << at(2026, 10, 24, 23, 59) << at(2026, 10, 26, 0, 1).addSecs(-3600) << "Yesterday 23:59" << "YESTERDAY";
    }

    void whenAndHeading()
    {
        QFETCH(QDateTime, t);
        QFETCH(QDateTime, now);
        QFETCH(QString, when);
        QFETCH(QString, heading);
        QCOMPARE(whenText(t, now), when);
        QCOMPARE(dayHeading(t, now), heading);
        // The same moments given in UTC read the same.
        QCOMPARE(whenText(t.toUTC(), now.toUTC()), when);
    }

    // Who a call was with, and the two subtitles of its tile.
    void naming_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("deskSubtitle");
        QTest::addColumn<bool>("callable");

        QTest::newRow("saved since: the contact's name wins") << "087 123 4567" << "Caller" << "Ada Lovelace"
                                                              << "Ada Lovelace" << "087 123 4567 · 1:05" << true;
        QTest::newRow("same digits written another way") << "+353871234567" << "" << "Ada Lovelace" << "Ada Lovelace"
                                                         << "+353871234567 · 1:05" << true;
        QTest::newRow("unknown number: the stored name") << "1005" << "Reception" << "Reception" << "Reception"
                                                         << "1005 · 1:05" << true;
        QTest::newRow("nothing but the number") << "1005" << "" << "1005" << "1005" << "1:05" << true;
        QTest::newRow("a contact without a name keeps the call's name")
            << "1001" << "Front desk" << "Front desk" << "Front desk" << "1001 · 1:05" << true;
        QTest::newRow("withheld, with the name it gave") << "" << "Hospital" << "Hospital" << "Hospital" << "1:05"
                                                         << false;
        QTest::newRow("withheld, nameless") << "" << "" << "" << "Withheld number" << "1:05" << false;
    }

    void naming()
    {
        QFETCH(QString, number);
        QFETCH(QString, storedName);
        QFETCH(QString, displayName);
        QFETCH(QString, title);
        QFETCH(QString, deskSubtitle);
        QFETCH(bool, callable);
        const QList<Contact> book{{QStringLiteral("Ada Lovelace"), QStringLiteral("087 123 4567")},
                                  {QString(), QStringLiteral("1001")}};
        const NameLookup lookup = [&book](const QString &n) { return contactNameFor(n, book); };
        const CallRecord r = call(number, storedName, false, true, 65);
        QCOMPARE(tellwick::displayName(r, lookup), displayName);
        QCOMPARE(titleOf(tellwick::displayName(r, lookup)), title);
        QCOMPARE(tellwick::deskSubtitle(r, tellwick::displayName(r, lookup)), deskSubtitle);
        QCOMPARE(isCallable(r), callable);
    }

    // A contact saved after the call renames its row, in the lists as they
    // are shown.
    void rowsFollowThePhoneBook()
    {
        Recent r({call(QStringLiteral("1003"), QStringLiteral("1003"), true, false)});
        QSignalSpy changes(r.rows(), &QAbstractItemModel::dataChanged);
        QCOMPARE(r.column(r.rows(), HistoryModel::TitleRole), QStringList{"1003"});
        r.state->phoneBook()->addContactFor(QStringLiteral("1003"));
        r.state->phoneBook()->contactName()->setText(QStringLiteral("Bea"));
        r.state->phoneBook()->saveContact();
        QVERIFY(!changes.isEmpty());
        QCOMPARE(r.column(r.rows(), HistoryModel::TitleRole), QStringList{"Bea"});
        QCOMPARE(r.column(r.rows(), HistoryModel::SubtitleRole), QStringList{"09:05 · Missed"});
        QCOMPARE(r.column(r.rows(), HistoryModel::CallNameRole), QStringList{"Call back Bea"});
    }

    // Deleting one call lowers the badge only for a missed call, and never
    // below 0; the rest stays and is saved.
    void deleteCall_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("seenFirst"); // the Recents tab was selected before the delete
        QTest::addColumn<int>("badge");
        QTest::addColumn<QStringList>("left");

        QTest::newRow("a missed call: 3 to 2") << 1 << false << 2 << QStringList{"1004", "1002", "1001", "1000"};
        QTest::newRow("an answered call: stays 3") << 0 << false << 3 << QStringList{"1003", "1002", "1001", "1000"};
        QTest::newRow("unanswered outgoing: stays 3") << 2 << false << 3 << QStringList{"1004", "1003", "1001", "1000"};
        QTest::newRow("a missed call already seen: stays 0") << 3 << true << 0
                                                             << QStringList{"1004", "1003", "1002", "1000"};
    }

    void deleteCall()
    {
        QFETCH(int, row);
        QFETCH(bool, seenFirst);
        QFETCH(int, badge);
        QFETCH(QStringList, left);
        Recent r({call(QStringLiteral("1000"), {}, true, false), call(QStringLiteral("1001"), {}, true, false),
                  call(QStringLiteral("1002"), {}, false, false), call(QStringLiteral("1003"), {}, true, false),
                  call(QStringLiteral("1004"), {}, true, true, 30)});
        QCOMPARE(r.badge(), 3);
        if (seenFirst)
            r.state->navigation()->selectTab(Navigation::Recents);

        r.state->recents()->runAction(r.record(row), QStringLiteral("delete"));
        QCOMPARE(r.badge(), badge);
        QCOMPARE(r.column(r.rows(), HistoryModel::NumberRole), left);
        QCOMPARE(r.stored(), r.state->history()->history());
    }

    void clearAll()
    {
        Recent r({call(QStringLiteral("1000"), {}, true, false), call(QStringLiteral("1001"), {}, true, false)});
        QCOMPARE(r.badge(), 2);
        r.state->history()->clearHistory();
        QCOMPARE(r.state->history()->count(), 0);
        QCOMPARE(r.badge(), 0);
        QVERIFY(r.stored().isEmpty());
        QVERIFY(r.state->recents()->noHistory());
        QVERIFY(r.state->log()->text().endsWith(QStringLiteral("Call history cleared")));

        // An empty history has nothing to clear, and says nothing.
        const QString log = r.state->log()->text();
        r.state->history()->clearHistory();
        QCOMPARE(r.state->log()->text(), log);
    }

    void actions_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("a number") << "1003" << QStringList{"copy", "keypad", "delete"}
                                  << QStringList{"Copy number", "Put on the keypad", "Delete this call"};
        QTest::newRow("withheld: delete only") << "" << QStringList{"delete"} << QStringList{"Delete this call"};
    }

    void actions()
    {
        QFETCH(QString, number);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, labels);
        Recent r({call(number, QStringLiteral("Caller"), true, true, 5)});
        QStringList gotKeys, gotLabels, reds;
        for (const QVariant &a : r.state->recents()->actionsFor(r.record(0))) {
            gotKeys << a.toMap().value("key").toString();
            gotLabels << a.toMap().value("label").toString();
            if (a.toMap().value("red").toBool())
                reds << a.toMap().value("key").toString();
        }
        QCOMPARE(gotKeys, keys);
        QCOMPARE(gotLabels, labels);
        QCOMPARE(reds, QStringList{"delete"});
    }

    // Where a tile's tap, its call button and its actions lead, for a call
    // with a number and a withheld one.
    void tileAndActionsLeadTo_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("keypad"); // the number on the keypad afterwards ("-" for untouched)
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("clipboard");

        QTest::newRow("tap") << "1003" << "tap" << "1003" << int(Navigation::Keypad) << QStringList{} << "";
        QTest::newRow("put on the keypad") << "1003" << "keypad" << "1003" << int(Navigation::Keypad) << QStringList{}
                                           << "";
        QTest::newRow("copy") << "1003" << "copy" << "-" << int(Navigation::Recents) << QStringList{} << "1003";
        QTest::newRow("call back: the display name") << "1003" << "callBack" << "1003" << int(Navigation::Keypad)
                                                     << QStringList{"Bea 1003"} << "";
        QTest::newRow("withheld: tap does nothing") << "" << "tap" << "-" << int(Navigation::Recents) << QStringList{}
                                                    << "";
        QTest::newRow("withheld: no call back") << "" << "callBack" << "-" << int(Navigation::Recents)
                                                << QStringList{} << "";
        QTest::newRow("withheld: nothing to copy") << "" << "copy" << "-" << int(Navigation::Recents)
                                                   << QStringList{} << "";
    }

    void tileAndActionsLeadTo()
    {
        QFETCH(QString, number);
        QFETCH(QString, how);
        QFETCH(QString, keypad);
        QFETCH(int, tab);
        QFETCH(QStringList, calls);
        QFETCH(QString, clipboard);
        Recent r({call(number, QStringLiteral("Bea"), true, true, 5)});
        r.state->navigation()->selectTab(Navigation::Recents);
        r.state->dialling()->number()->setText(QStringLiteral("-"));
        QGuiApplication::clipboard()->clear();

        Recents *recents = r.state->recents();
        if (how == QLatin1String("tap"))
            recents->tap(r.record(0));
        else if (how == QLatin1String("callBack"))
            recents->callBack(r.record(0));
        else
            recents->runAction(r.record(0), how);

        QCOMPARE(r.state->dialling()->number()->text(), keypad);
        QCOMPARE(r.state->navigation()->tab(), tab);
        QCOMPARE(r.calls, calls);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(r.state->history()->count(), 1);
    }

    // The wide column: the filter and the day headings, newest first.
    void columnFilterAndHeadings_data()
    {
        QTest::addColumn<bool>("missedOnly");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("headings"); // "" where no heading goes before the row
        QTest::addColumn<bool>("noMissedCalls");

        QTest::newRow("all") << false << QStringList{"4", "3", "2", "1", "0"}
                             << QStringList{"TODAY", "", "YESTERDAY", "", "EARLIER"} << false;
        QTest::newRow("missed only") << true << QStringList{"3", "1"} << QStringList{"TODAY", "YESTERDAY"} << false;
    }

    void columnFilterAndHeadings()
    {
        QFETCH(bool, missedOnly);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, headings);
        QFETCH(bool, noMissedCalls);
        Recent r({call(QStringLiteral("0"), {}, true, true, 1, at(2026, 12, 10, 12, 0)),
                  call(QStringLiteral("1"), {}, true, false, 0, at(2026, 12, 15, 8, 0)),
                  call(QStringLiteral("2"), {}, false, false, 0, at(2026, 12, 15, 23, 59)),
                  call(QStringLiteral("3"), {}, true, false, 0, at(2026, 12, 16, 0, 1)),
                  call(QStringLiteral("4"), {}, false, true, 9, at(2026, 12, 16, 9, 0))});
        Recents *recents = r.state->recents();
        recents->setMissedOnly(missedOnly);
        HistoryModel *column = recents->columnCalls();
        QCOMPARE(r.column(column, HistoryModel::NumberRole), numbers);
        QStringList shown;
        for (int row = 0; row < column->rowCount(); ++row)
            shown << (r.role(column, row, HistoryModel::StartsDayRole).toBool()
                          ? r.role(column, row, HistoryModel::DayHeadingRole).toString()
                          : QString());
        QCOMPARE(shown, headings);
        QCOMPARE(recents->noMissedCalls(), noMissedCalls);
        // The narrow tab never filters.
        QCOMPARE(r.rows()->rowCount(), 5);
    }

    // "No missed calls" is for a history whose calls the filter hides all;
    // an empty history is the no-history view, whatever the filter.
    void emptyColumn()
    {
        Recent r({call(QStringLiteral("1"), {}, false, true, 5)});
        Recents *recents = r.state->recents();
        QSignalSpy changes(recents, &Recents::changed);
        recents->setMissedOnly(true);
        QVERIFY(recents->noMissedCalls());
        QVERIFY(!recents->noHistory());
        QVERIFY(!changes.isEmpty());
        r.state->history()->clearHistory();
        QVERIFY(!recents->noMissedCalls());
        QVERIFY(recents->noHistory());
        QVERIFY(recents->missedOnly()); // kept for the life of the screen
    }

    // A new call joins the lists at the top without a reset: the rows that
    // stay keep their place (a view keeps its scroll and its focus).
    void newCallsJoinAtTheTop()
    {
        Recent r({call(QStringLiteral("1"), {}, true, false), call(QStringLiteral("2"), {}, false, true, 5)});
        HistoryModel *rows = r.rows();
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        const QPersistentModelIndex kept(rows->index(1));
        r.state->history()->addRecord(call(QStringLiteral("3"), {}, true, true, 5));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 0);
        QCOMPARE(kept.row(), 2);
        QCOMPARE(kept.data(HistoryModel::NumberRole).toString(), QStringLiteral("1"));
    }

    // At midnight the lists are read again: this morning's "09:05" becomes
    // "Yesterday 09:05" without any new call.
    void midnightRereadsTheDay()
    {
        Recent r({call(QStringLiteral("1003"), {}, false, true, 5, at(2026, 12, 16, 9, 5))});
        QSignalSpy changes(r.rows(), &QAbstractItemModel::dataChanged);
        r.clock->advance(13h + 59min);
        QCOMPARE(changes.count(), 0);
        r.clock->advance(2min);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(r.column(r.rows(), HistoryModel::SubtitleRole), QStringList{"Yesterday 09:05 · 0:05"});
        r.clock->advance(24h);
        QCOMPARE(changes.count(), 2);
    }
};

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Dublin");
    QGuiApplication app(argc, argv);
    TestRecents test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recents.moc"
