// What was typed becomes one dialling target, who may get video, how the
// other party of a call is named from the phone book, and which camera a
// video call uses.

#include "call/callparty.h"
#include "call/camerachoice.h"
#include "call/numberrules.h"
#include "records/contact.h"

#include <QtTest>

using namespace tellwick;

// Table-driven checks of the number rules, the caller naming and the camera choice, run with no
// GUI.
class TestCallRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalise_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dialled");
        // Blank or digit-free input normalises to an empty string, while a sip: address is only
        // trimmed.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("spaces only") << "   " << "";
        QTest::newRow("letters only") << "abc" << "";
        QTest::newRow("sip address untouched") << "  sip:Ada@example.com " << "sip:Ada@example.com";
        // Separators are dropped and a national trunk 0 becomes +353: "087 123 4567" gives the
        // digits 0871234567, which become +353871234567.
        QTest::newRow("national mobile") << "087 123 4567" << "+353871234567";
        QTest::newRow("national, brackets and dash") << "(087) 123-4567" << "+353871234567";
        // A leading 00 and a bare 353 both become a + form: "0044 20 7946 0000" gives
        // +442079460000.
        QTest::newRow("00 and country code") << "0044 20 7946 0000" << "+442079460000";
        QTest::newRow("+ with spaces") << "+44 20 7946 0000" << "+442079460000";
        QTest::newRow("353 without +") << "353871234567" << "+353871234567";
        // These rows pin the length cases. Six digits gain +353. Four-digit extensions and rooms,
        // two digits and the emergency numbers stay as typed. A single digit gains +353.
        QTest::newRow("six digits, no trunk 0") << "123456" << "+353123456";
        QTest::newRow("extension") << "1001" << "1001";
        QTest::newRow("two digits") << "12" << "12";
        QTest::newRow("one digit") << "7" << "+3537";
        QTest::newRow("room") << "8001" << "8001";
        QTest::newRow("emergency 112") << "112" << "112";
        QTest::newRow("emergency 999") << "999" << "999";
        // Letters are removed before the rules apply, so "1a0b0c1" is read as the extension 1001;
        // a + among the digits is kept.
        QTest::newRow("letters among digits dropped") << "1a0b0c1" << "1001";
        QTest::newRow("+ in the middle survives") << "0871+234" << "+353871+234";
        QTest::newRow("lone +") << "+" << "+";
    }

    void normalise()
    {
        QFETCH(QString, typed);
        QFETCH(QString, dialled);
        QCOMPARE(numbers::normalise(typed), dialled);
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("room");
        QTest::addColumn<bool>("video");
        QTest::newRow("app line") << "2001" << false << true;
        QTest::newRow("five-digit line") << "20011" << false << true;
        QTest::newRow("service number") << "6001" << false << false;
        QTest::newRow("room 8000") << "8000" << true << false;
        QTest::newRow("room 8999") << "8999" << true << false;
        // 80000 has five digits, so it counts as a line rather than a room.
        QTest::newRow("five digits from 8") << "80000" << false << true;
        QTest::newRow("112") << "112" << false << false;
        QTest::newRow("999") << "999" << false << false;
        QTest::newRow("public number") << "+353871234567" << false << false;
        QTest::newRow("six digits") << "123456" << false << false;
        QTest::newRow("sip address") << "sip:2001@example.com" << false << false;
    }

    void kinds()
    {
        QFETCH(QString, number);
        QFETCH(bool, room);
        QFETCH(bool, video);
        QCOMPARE(numbers::isRoom(number), room);
        QCOMPARE(numbers::canVideo(number), video);
    }

    void callTarget_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("target");
        QTest::newRow("domain of the line") << "1002" << " sip:1001@voice.example.com " << "sip:1002@voice.example.com";
        QTest::newRow("last @ wins") << "1002" << "sip:a@b@c.example" << "sip:1002@c.example";
        // With no @, the whole URI is used as the domain. A number that is already a sip: address
        // is returned unchanged.
        QTest::newRow("no @: the whole address") << "1002" << "sip:voice.example.com" << "sip:1002@sip:voice.example.com";
        QTest::newRow("sip address as it is") << "sip:x@y" << "sip:1001@voice.example.com" << "sip:x@y";
    }

    void callTarget()
    {
        QFETCH(QString, number);
        QFETCH(QString, uri);
        QFETCH(QString, target);
        QCOMPARE(numbers::callTarget(number, uri), target);
    }

    void displayFor_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("shown");
        // A blank identity, or "anonymous" in any case, is shown as a withheld number.
        QTest::newRow("empty") << "  " << "Withheld number";
        QTest::newRow("anonymous, any case") << "AnonyMous" << "Withheld number";
        // Matching compares the last nine digits: +353871234567, 0044871234567 and Ada's 087 123
        // 4567 all end in 871234567.
        QTest::newRow("international matches national entry") << "+353871234567" << "Ada";
        QTest::newRow("extension matches exactly") << "1001" << "Desk";
        // Numbers shorter than nine digits need an exact digit match, so 001 does not match 1001
        // and 4567 does not match Ada.
        QTest::newRow("extension is not a suffix match") << "001" << "001";
        QTest::newRow("short number against a long entry") << "4567" << "4567";
        QTest::newRow("last nine digits decide") << "0044871234567" << "Ada";
        QTest::newRow("no match: trimmed identity") << " 2002 " << "2002";
        // 0861112222 matches both First and Second on 861112222; First wins because it comes
        // earlier in the book.
        QTest::newRow("first match wins") << "0861112222" << "First";
    }

    void displayFor()
    {
        QFETCH(QString, identity);
        QFETCH(QString, shown);
        // The digit-free "Nobody" entry comes first to show that it matches nothing.
        const QList<Contact> book{{QStringLiteral("Nobody"), QStringLiteral("no digits")},
                                  {QStringLiteral("Ada"), QStringLiteral("087 123 4567")},
                                  {QStringLiteral("Desk"), QStringLiteral("1001")},
                                  {QStringLiteral("First"), QStringLiteral("+353 86 111 2222")},
                                  {QStringLiteral("Second"), QStringLiteral("086 111 2222")}};
        QCOMPARE(callparty::displayFor(identity, [&book](const QString &n) { return contactNameFor(n, book); }), shown);
    }

    void chooseCamera_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("chosen");
        // The result is an index into the list, or -1 when there is no camera.
        QTest::newRow("no camera") << QStringList{} << -1;
        // Labels with IR as a separate word, or with "infrared" in any case, are passed over while
        // another camera exists. When only an infrared camera exists, it is still chosen.
        QTest::newRow("infrared listed first, then the webcam") << QStringList{"Integrated IR Camera", "Integrated Camera"} << 1;
        QTest::newRow("only the infrared camera") << QStringList{"Integrated IR Camera"} << 0;
        QTest::newRow("infrared in any case") << QStringList{"Windows Hello INFRARED", "ir camera", "USB Webcam"} << 2;
        // IRIS does not count as IR, so index 0 is chosen.
        QTest::newRow("IR only as a word") << QStringList{"IRIS Webcam", "Integrated IR Camera"} << 0;
        // An empty label is a usable camera, so index 1 is chosen over the IR one.
        QTest::newRow("empty label is a camera") << QStringList{"IR", ""} << 1;
    }
    void chooseCamera()
    {
        QFETCH(QStringList, labels);
        QFETCH(int, chosen);
        QList<MediaDeviceInfo> cameras;
        for (const QString &label : labels)
            cameras << MediaDeviceInfo{QStringLiteral("v4l2:/dev/video%1").arg(cameras.size()), QStringLiteral("videoinput"), label};
        QCOMPARE(tellwick::chooseCamera(cameras), chosen);
    }

    void contactNameForNeedsDigits()
    {
        // An entry with no number matches neither a digit-free lookup nor one with digits.
        const QList<Contact> book{{QStringLiteral("Blank"), QString()}};
        QCOMPARE(contactNameFor(QStringLiteral("abc"), book), std::nullopt);
        QCOMPARE(contactNameFor(QStringLiteral("123"), book), std::nullopt);
    }
};

// Runs with a core application only; no window is needed.
QTEST_GUILESS_MAIN(TestCallRules)
#include "tst_callrules.moc"
