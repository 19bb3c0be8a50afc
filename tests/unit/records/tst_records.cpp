/*
 * Tests CallRecord and Contact: decoding from JSON, where some wrong types are coerced and others
 * reject the record, encoding with local time and microseconds, round trips, conversion to and
 * from epoch microseconds, decoding whole lists, and saving and restoring through a KeyValueStore.
 * Most tests are data driven: a _data slot lists rows and the matching slot fetches and checks
 * each one. Decoders take readingTime as the time to use when a record has no usable "at". main
 * fixes the time zone before the application starts, so every local time in the rows is exact.
 */
#include "records/callrecord.h"
#include "records/contact.h"
#include "records/recordstore.h"
#include "store/keyvaluestore.h"

#include <QCoro/QCoroTask>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tellwick;
using json::Json;

// Every local time below is in Europe/Berlin (set in main): UTC+1 in March
// and UTC+2 in July, so a zone that is ignored or applied twice shows.

namespace {

// Blocks on a QCoro task, running the event loop until the task finishes, and returns its result.
template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Wall-clock time in the process zone, which main sets to Europe/Berlin.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// atMicros holds the microseconds beyond the millisecond in at: 120 ms with 45 micros is written
// as ".120045".
CallRecord record(QString number, QString name, bool incoming, bool answered, qint64 seconds, QDateTime at, int micros)
{
    CallRecord r;
    r.number = std::move(number);
    r.name = std::move(name);
    r.incoming = incoming;
    r.answered = answered;
    r.seconds = seconds;
    r.at = std::move(at);
    r.atMicros = micros;
    return r;
}

// Only the numbers are compared, which also checks the order of the list.
QStringList numbersOf(const QList<CallRecord> &records)
{
    QStringList out;
    for (const CallRecord &r : records)
        out << r.number;
    return out;
}

// Given to every decoder as the fallback time; rows that expect an invalid "at" expect this value.
const QDateTime readingTime = local(2025, 1, 2, 3, 4, 5, 678);

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callRecordFromJson_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QDateTime>("at"); // invalid: the time of reading
        QTest::addColumn<int>("atMicros");

        // A default QDateTime is invalid, which the check at the end of callRecordFromJson reads
        // as "expect readingTime".
        const QDateTime now;
        // A JSON number becomes the text "1001", "true" as a string is not JSON true so incoming
        // is false, and 12.9 truncates to 12.
        QTest::newRow("number as JSON number, real seconds, incoming as text, no answered, no at")
            << QByteArray("{\"number\":1001,\"name\":\"Ann\",\"incoming\":\"true\",\"seconds\":12.9}") << true << "1001"
            << "Ann" << false << false << qint64(12) << now << 0;
        QTest::newRow("complete record with microseconds")
            << QByteArray("{\"number\":\"100\",\"name\":\"Bob\",\"incoming\":true,\"answered\":true,\"seconds\":65,"
                          "\"at\":\"2024-03-05T14:07:09.123456\"}")
            << true << "100"
            << "Bob" << true << true << qint64(65) << local(2024, 3, 5, 14, 7, 9, 123) << 456;
        // -3.7 gives -3, truncated toward zero rather than floored to -4.
        QTest::newRow("negative real seconds truncate toward zero") << QByteArray("{\"seconds\":-3.7}") << true << ""
                                                                    << "" << false << false << qint64(-3) << now << 0;
        QTest::newRow("null seconds") << QByteArray("{\"seconds\":null}") << true << ""
                                      << "" << false << false << qint64(0) << now << 0;
        // 1e300 is beyond the qint64 range and becomes its maximum.
        QTest::newRow("huge seconds are clamped")
            << QByteArray("{\"seconds\":1e300}") << true << ""
            << "" << false << false << std::numeric_limits<qint64>::max() << now << 0;
        // Seconds given as text, a boolean or an array reject the whole record, unlike a bad "at".
        QTest::newRow("seconds as text rejected") << QByteArray("{\"seconds\":\"12\"}") << false << ""
                                                  << "" << false << false << qint64(0) << now << 0;
        QTest::newRow("seconds as true rejected") << QByteArray("{\"seconds\":true}") << false << ""
                                                  << "" << false << false << qint64(0) << now << 0;
        QTest::newRow("seconds as array rejected") << QByteArray("{\"seconds\":[1]}") << false << ""
                                                   << "" << false << false << qint64(0) << now << 0;
        QTest::newRow("null number, missing name") << QByteArray("{\"number\":null}") << true << ""
                                                   << "" << false << false << qint64(0) << now << 0;
        // A real number becomes the text "12.5" and a boolean name the text "true".
        QTest::newRow("real number, boolean name") << QByteArray("{\"number\":12.5,\"name\":true}") << true << "12.5"
                                                   << "true" << false << false << qint64(0) << now << 0;
        // Only JSON true sets a flag; 1 and "yes" both give false.
        QTest::newRow("flags that are not JSON true")
            << QByteArray("{\"incoming\":1,\"answered\":\"yes\"}") << true << ""
            << "" << false << false << qint64(0) << now << 0;
        QTest::newRow("at without fraction") << QByteArray("{\"at\":\"2024-03-05T14:07:09\"}") << true << ""
                                             << "" << false << false << qint64(0) << local(2024, 3, 5, 14, 7, 9) << 0;
        QTest::newRow("at with milliseconds only")
            << QByteArray("{\"at\":\"2024-03-05T14:07:09.120\"}") << true << ""
            << "" << false << false << qint64(0) << local(2024, 3, 5, 14, 7, 9, 120) << 0;
        // .999001 splits into 999 ms and 1 microsecond.
        QTest::newRow("at in summer time")
            << QByteArray("{\"at\":\"2024-07-01T23:59:59.999001\"}") << true << ""
            << "" << false << false << qint64(0) << local(2024, 7, 1, 23, 59, 59, 999) << 1;
        // 14:07:09 UTC in March is 15:07:09 in Berlin (UTC+1).
        QTest::newRow("at in UTC becomes local time")
            << QByteArray("{\"at\":\"2024-03-05T14:07:09.250Z\"}") << true << ""
            << "" << false << false << qint64(0) << local(2024, 3, 5, 15, 7, 9, 250) << 0;
        // 14:07:09 at -03:30 is 17:37:09 UTC, which is 19:37:09 in Berlin in July (UTC+2); .250123
        // gives 250 ms and 123 micros.
        QTest::newRow("at with an offset becomes local time")
            << QByteArray("{\"at\":\"2024-07-05T14:07:09.250123-03:30\"}") << true << ""
            << "" << false << false << qint64(0) << local(2024, 7, 5, 19, 37, 9, 250) << 123;
        // A blank separator is accepted, and ".5" means 500 ms.
        QTest::newRow("at with a blank and one fraction digit")
            << QByteArray("{\"at\":\"2024-03-05 14:07:09.5\"}") << true << ""
            << "" << false << false << qint64(0) << local(2024, 3, 5, 14, 7, 9, 500) << 0;
        // Digits past the sixth are dropped: .1234567 gives 123 ms and 456 micros.
        QTest::newRow("at with more than six fraction digits")
            << QByteArray("{\"at\":\"2024-03-05T14:07:09.1234567\"}") << true << ""
            << "" << false << false << qint64(0) << local(2024, 3, 5, 14, 7, 9, 123) << 456;
        // An "at" that is unreadable, names a date that does not exist, is a number or is null
        // keeps the record and falls back to readingTime.
        QTest::newRow("unreadable at") << QByteArray("{\"at\":\"yesterday\"}") << true << ""
                                       << "" << false << false << qint64(0) << now << 0;
        QTest::newRow("impossible date") << QByteArray("{\"at\":\"2024-02-30T10:00:00.000\"}") << true << ""
                                         << "" << false << false << qint64(0) << now << 0;
        QTest::newRow("at as a number") << QByteArray("{\"at\":1709647629}") << true << ""
                                        << "" << false << false << qint64(0) << now << 0;
        QTest::newRow("null at") << QByteArray("{\"at\":null}") << true << ""
                                 << "" << false << false << qint64(0) << now << 0;
        // Only a JSON object is accepted as a record.
        QTest::newRow("array") << QByteArray("[{\"number\":\"1\"}]") << false << ""
                               << "" << false << false << qint64(0) << now << 0;
        QTest::newRow("text") << QByteArray("\"1001\"") << false << ""
                              << "" << false << false << qint64(0) << now << 0;
    }
    void callRecordFromJson()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, accepted);
        const auto parsed = json::parse(QString::fromUtf8(stored));
        // Every row is valid JSON, so a rejection comes from fromJson, not from the parser.
        QVERIFY(parsed);

        const std::optional<CallRecord> r = CallRecord::fromJson(*parsed, readingTime);
        QCOMPARE(r.has_value(), accepted);
        if (!r)
            return;
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(bool, incoming);
        QFETCH(bool, answered);
        QFETCH(qint64, seconds);
        QFETCH(QDateTime, at);
        QFETCH(int, atMicros);
        QCOMPARE(r->number, number);
        QCOMPARE(r->name, name);
        QCOMPARE(r->incoming, incoming);
        QCOMPARE(r->answered, answered);
        QCOMPARE(r->seconds, seconds);
        QCOMPARE(r->at, at.isValid() ? at : readingTime);
        QCOMPARE(r->atMicros, atMicros);
    }

    void callRecordToJson_data()
    {
        QTest::addColumn<CallRecord>("record");
        QTest::addColumn<QString>("expected");

        // Keys come out in the order number, name, incoming, answered, seconds, at; "at" always
        // has three millisecond digits, and three more only when atMicros is not zero.
        QTest::newRow("no microseconds") << record("1001", "Ann", true, false, 12, local(2024, 3, 5, 14, 7, 9, 120), 0)
                                         << "{\"number\":\"1001\",\"name\":\"Ann\",\"incoming\":true,\"answered\":"
                                            "false,\"seconds\":12,\"at\":\"2024-03-05T14:07:09.120\"}";
        QTest::newRow("microseconds")
            << record("", "Withheld number", false, true, 0, local(2024, 3, 5, 14, 7, 9, 120), 45)
            << "{\"number\":\"\",\"name\":\"Withheld "
               "number\",\"incoming\":false,\"answered\":true,\"seconds\":0,\"at\":\"2024-03-05T14:07:09.120045\"}";
        QTest::newRow("midnight, zero milliseconds")
            << record("7", "7", false, false, 0, local(2024, 1, 1, 0, 0, 0), 0)
            << "{\"number\":\"7\",\"name\":\"7\",\"incoming\":false,\"answered\":false,\"seconds\":0,\"at\":\"2024-01-"
               "01T00:00:00.000\"}";
        // 22:30:00.005 UTC on 5 July is 00:30:00.005 on 6 July in Berlin (UTC+2).
        QTest::newRow("a UTC moment is written in local time")
            << record("7", "7", false, false, 0, QDateTime(QDate(2024, 7, 5), QTime(22, 30, 0, 5), Qt::UTC), 0)
            << "{\"number\":\"7\",\"name\":\"7\",\"incoming\":false,\"answered\":false,\"seconds\":0,\"at\":\"2024-07-"
               "06T00:30:00.005\"}";
    }
    void callRecordToJson()
    {
        QFETCH(CallRecord, record);
        QFETCH(QString, expected);
        QCOMPARE(json::dump(record.toJson()), expected);
    }

    // A record comes back from its stored text exactly, microseconds included.
    void callRecordRoundTrip_data()
    {
        QTest::addColumn<CallRecord>("record");
        QTest::newRow("plain") << record("1001", "Ann", true, true, 75, local(2024, 3, 5, 14, 7, 9, 120), 0);
        QTest::newRow("one microsecond") << record("1", "B", false, false, 0, local(2024, 3, 5, 14, 7, 9, 0), 1);
        // 999 ms plus 999 micros tests the top of both fields.
        QTest::newRow("last microsecond of a second")
            << record("2", "C", true, false, 0, local(2024, 7, 1, 23, 59, 59, 999), 999);
        // Quotes, an apostrophe, a backslash and a non-ASCII sign must all survive encoding and
        // decoding.
        QTest::newRow("names that need escaping")
            << record("+49 30 1234", "\"O'Neil\" \u260e\\", false, true, 3600, local(2023, 12, 31, 12, 0, 0, 1), 500);
    }
    void callRecordRoundTrip()
    {
        QFETCH(CallRecord, record);
        const auto parsed = json::parse(json::dump(record.toJson()));
        QVERIFY(parsed);
        const std::optional<CallRecord> back = CallRecord::fromJson(*parsed, readingTime);
        QVERIFY(back);
        // Checked both as text and with operator==, so a field that the encoding leaves out would
        // still show.
        QCOMPARE(json::dump(back->toJson()), json::dump(record.toJson()));
        QVERIFY(*back == record);
    }

    void callRecordEpochMicros_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<int>("atMicros");
        // 1709647629120045 µs is 1709647629120 ms with 45 micros left over.
        QTest::newRow("after the epoch") << qint64(1709647629120045) << qint64(1709647629120) << 45;
        QTest::newRow("whole millisecond") << qint64(1709647629120000) << qint64(1709647629120) << 0;
        // -1 µs gives -1 ms and 999 micros, since -1 = -1 × 1000 + 999: the microsecond part stays
        // between 0 and 999 before the epoch too.
        QTest::newRow("just before the epoch") << qint64(-1) << qint64(-1) << 999;
    }
    void callRecordEpochMicros()
    {
        QFETCH(qint64, micros);
        QFETCH(qint64, msecs);
        QFETCH(int, atMicros);
        CallRecord r;
        r.setAtEpochMicros(micros);
        QCOMPARE(r.at.toMSecsSinceEpoch(), msecs);
        QCOMPARE(r.atMicros, atMicros);
        QCOMPARE(r.atEpochMicros(), micros);
    }

    void contactFromJson_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::newRow("both") << QByteArray("{\"name\":\"Ann\",\"number\":\"+49 30 1\"}") << true << "Ann"
                              << "+49 30 1";
        // As with call records, a numeric number becomes text and a missing name is empty.
        QTest::newRow("number as JSON number, no name") << QByteArray("{\"number\":1001}") << true << ""
                                                        << "1001";
        QTest::newRow("nulls") << QByteArray("{\"name\":null,\"number\":null}") << true << ""
                               << "";
        QTest::newRow("array") << QByteArray("[\"Ann\",\"1\"]") << false << ""
                               << "";
        QTest::newRow("text") << QByteArray("\"Ann\"") << false << ""
                              << "";
    }
    void contactFromJson()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, accepted);
        QFETCH(QString, name);
        QFETCH(QString, number);
        const auto parsed = json::parse(QString::fromUtf8(stored));
        QVERIFY(parsed);
        const std::optional<Contact> c = Contact::fromJson(*parsed);
        QCOMPARE(c.has_value(), accepted);
        if (c) {
            QCOMPARE(c->name, name);
            QCOMPARE(c->number, number);
        }
    }

    void contactToJson()
    {
        QCOMPARE(json::dump(Contact{QStringLiteral("Ann"), QStringLiteral("100")}.toJson()),
                            QStringLiteral("{\"name\":\"Ann\",\"number\":\"100\"}"));
    }

    // One bad element spoils the whole list.
    void decodeHistory_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("two records, order kept")
            << "[{\"number\":\"2\"},{\"number\":\"1\"}]" << true << QStringList{"2", "1"};
        // An empty array gives an empty history, while empty text is not JSON and is rejected.
        QTest::newRow("empty list") << "[]" << true << QStringList{};
        QTest::newRow("not JSON") << "[{" << false << QStringList{};
        QTest::newRow("empty text") << "" << false << QStringList{};
        QTest::newRow("object, not array") << "{\"number\":\"1\"}" << false << QStringList{};
        QTest::newRow("null") << "null" << false << QStringList{};
        QTest::newRow("an element that is not an object") << "[{\"number\":\"1\"},\"2\"]" << false << QStringList{};
        // The first element is fine; the text seconds in the second reject the whole list.
        QTest::newRow("bad seconds in a later element")
            << "[{\"seconds\":1},{\"seconds\":\"2\"}]" << false << QStringList{};
    }
    void decodeHistory()
    {
        QFETCH(QString, stored);
        QFETCH(bool, accepted);
        QFETCH(QStringList, numbers);
        // The qualification is needed because this slot's own name hides the free function.
        const auto history = tellwick::decodeHistory(stored, readingTime);
        QCOMPARE(history.has_value(), accepted);
        if (history)
            QCOMPARE(numbersOf(*history), numbers);
    }

    void decodeContacts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("order kept") << "[{\"name\":\"B\"},{\"name\":\"A\",\"number\":\"1\"}]" << true
                                    << QStringList{"B", "A"};
        QTest::newRow("not an array") << "{\"name\":\"A\"}" << false << QStringList{};
        QTest::newRow("an element that is not an object") << "[{\"name\":\"A\"},null]" << false << QStringList{};
    }
    void decodeContacts()
    {
        QFETCH(QString, stored);
        QFETCH(bool, accepted);
        QFETCH(QStringList, names);
        const auto contacts = tellwick::decodeContacts(stored);
        QCOMPARE(contacts.has_value(), accepted);
        if (!contacts)
            return;
        QStringList got;
        for (const Contact &c : *contacts)
            got << c.name;
        QCOMPARE(got, names);
    }

    // Through the store: nothing stored, saved and restored, and a stored
    // value that cannot be read stays in the store.
    void historyAndContactsThroughTheStore()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.path() + QStringLiteral("/store.json");
        // Two records with different dates, one with microseconds, so order and precision both
        // show after the store round trip.
        const QList<CallRecord> history{
            record("2", "Bea", true, true, 30, local(2024, 3, 5, 14, 7, 9, 120), 45),
            record("1", "Al", false, false, 0, local(2024, 3, 4, 9, 0, 0), 0),
        };
        const QList<Contact> contacts{{QStringLiteral("Bea"), QStringLiteral("2")}, {QStringLiteral("Al"), QString()}};
        {
            KeyValueStore store(path);
            // A new store has neither key, so both restores return no value.
            QVERIFY(!await(restoreHistory(store, readingTime)));
            QVERIFY(!await(restoreContacts(store)));

            QVERIFY(await(saveHistory(store, history)));
            QVERIFY(await(saveContacts(store, contacts)));
            // The stored text equals the encoder output under these key names, so the save path
            // uses the same encoding.
            QCOMPARE(await(store.getString(QStringLiteral("tellwick.softphone.history"))).value_or(QString()),
                           tellwick::encodeHistory(history));
            QCOMPARE(await(store.getString(QStringLiteral("tellwick.softphone.contacts"))).value_or(QString()),
                           tellwick::encodeContacts(contacts));
        }
        // A new store on the same file after the first is gone, so the values come from disk.
        KeyValueStore store(path);
        QCOMPARE(await(restoreHistory(store, readingTime)).value_or(QList<CallRecord>{}), history);
        QCOMPARE(await(restoreContacts(store)).value_or(QList<Contact>{}), contacts);

        // Text seconds make the stored history unreadable; the restore fails but leaves the value
        // in the store untouched.
        const QString bad = QStringLiteral("[{\"number\":\"1\",\"seconds\":\"x\"}]");
        QVERIFY(await(store.setString(QStringLiteral("tellwick.softphone.history"), bad)));
        QVERIFY(!await(restoreHistory(store, readingTime)));
        QCOMPARE(await(store.getString(QStringLiteral("tellwick.softphone.history"))).value_or(QString()), bad);
    }

    void saveReportsAFailedWrite()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A plain file named "folder" makes the store path beneath it impossible to create, so
        // every write fails.
        QFile blocker(dir.path() + QStringLiteral("/folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        KeyValueStore store(blocker.fileName() + QStringLiteral("/store.json"));
        // Both saves must return false rather than report success.
        QVERIFY(!await(saveHistory(store, {record("1", "A", false, false, 0, readingTime, 0)})));
        QVERIFY(!await(saveContacts(store, {Contact{QStringLiteral("A"), QStringLiteral("1")}})));
    }
};

int main(int argc, char **argv)
{
    // Set before QCoreApplication is built, so local time in Qt follows Berlin.
    qputenv("TZ", "Europe/Berlin");
    QCoreApplication app(argc, argv);
    TestRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_records.moc"
