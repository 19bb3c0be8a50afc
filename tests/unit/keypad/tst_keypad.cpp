// The keypad's operations on the main screen state: key presses with and
// without a call, delete, numbers put on the keypad from other screens, and
// the tabs they switch to.

#include "ui/badges.h"
#include "fakecall.h"
#include "statefixture.h"

#include "call/callsession.h"
#include "chat/chatstate.h"
#include "keypad/dialling.h"
#include "recents/callhistory.h"
#include "contacts/phonebook.h"
#include "shell/navigation.h"

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// Records what the keypad sent where.
struct Keypad : StateFixture {
    // Wires the dialling object's three hooks to plain lists, so each test can read back which
    // digits played a tone, which went out as DTMF and which calls were placed.
    Keypad()
    {
        Dialling *d = state->dialling();
        d->setKeyTone([this](const QString &digit) { tones << digit; });
        d->setDtmfSender([this](const QString &digit) { dtmf << digit; });
        // The placer reads number() when it runs, so each entry shows what was on the keypad at
        // the moment of the call; a video call is recorded as "video to " followed by the number.
        d->setCallPlacer([this](bool video) { calls << (video ? QStringLiteral("video to ") : QStringLiteral("to ")) + number(); });
    }
    QString number() const { return state->dialling()->number()->text(); }
    void putCallUp() { state->call()->setCall(&callObject, CallState::Confirmed); }

    // setCall is handed this object's address, so it is a member and lives as long as the fixture.
    testing::FakeCall callObject;
    QStringList tones;
    QStringList dtmf;
    QStringList calls;
};

} // namespace

class TestKeypad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With no call attached, every key, including # and *, is appended in order and plays its
    // tone, and nothing goes out as DTMF.
    void pressWithoutACall()
    {
        Keypad k;
        for (const char *digit : {"0", "7", "#", "*"})
            k.state->dialling()->press(QLatin1String(digit));
        QCOMPARE(k.number(), QStringLiteral("07#*"));
        QCOMPARE(k.tones, (QStringList{"0", "7", "#", "*"}));
        QVERIFY(k.dtmf.isEmpty());
    }

    // A digit goes out as DTMF while a call is confirmed, ringing out or on hold; once the call
    // has ended or failed, the key types into the number again.
    void pressDuringACall_data()
    {
        QTest::addColumn<CallState>("callState");
        QTest::addColumn<bool>("sendsDtmf");
        QTest::newRow("confirmed") << CallState::Confirmed << true;
        QTest::newRow("ringing out") << CallState::Progress << true;
        QTest::newRow("on hold") << CallState::Hold << true;
        QTest::newRow("ended: a digit again") << CallState::Ended << false;
        QTest::newRow("failed: a digit again") << CallState::Failed << false;
    }

    void pressDuringACall()
    {
        QFETCH(CallState, callState);
        QFETCH(bool, sendsDtmf);
        Keypad k;
        k.state->dialling()->number()->setText(QStringLiteral("0800"));
        k.state->call()->setCall(&k.callObject, callState);
        k.state->dialling()->press(QStringLiteral("5"));
        QCOMPARE(k.tones, QStringList{"5"});
        QCOMPARE(k.dtmf, sendsDtmf ? QStringList{"5"} : QStringList{});
        // During a live call the typed "0800" is left alone; after the end the 5 is appended,
        // giving "08005". A tone plays in every row.
        QCOMPARE(k.number(), sendsDtmf ? QStringLiteral("0800") : QStringLiteral("08005"));
    }

    // Delete drops the last character of whatever is in the field, letters and spaces included,
    // and does nothing on an empty one.
    void backspace_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty stays empty") << "" << "";
        QTest::newRow("drops the #") << "123#" << "123";
        QTest::newRow("last character") << "5" << "";
        QTest::newRow("typed letters too") << "+44 ab" << "+44 a";
        // One UTF-16 code unit at a time.
        QTest::newRow("half a surrogate pair") << QString::fromUtf8("1\U0001F600") << QStringView(u"1\xD83D").toString();
    }

    void backspace()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        Keypad k;
        k.state->dialling()->number()->setText(before);
        k.state->dialling()->backspace();
        QCOMPARE(k.number(), after);
        QVERIFY2(k.tones.isEmpty(), "delete plays no tone");
    }

    // An empty number leaves the tab on Recents. A real number replaces the keypad text and
    // switches to the keypad, but places no call.
    void loadToKeypad()
    {
        Keypad k;
        k.state->navigation()->setTab(Navigation::Recents);
        k.state->dialling()->loadToKeypad(QString());
        QCOMPARE(k.state->navigation()->tab(), int(Navigation::Recents)); // nothing happens
        k.state->dialling()->loadToKeypad(QStringLiteral("+441632960000"));
        QCOMPARE(k.number(), QStringLiteral("+441632960000"));
        QCOMPARE(k.state->navigation()->tab(), int(Navigation::Keypad));
        QVERIFY(k.calls.isEmpty());
    }

    // The "999" typed earlier is replaced: the one recorded call carries the contact's number,
    // because the placer reads the keypad.
    void callContact()
    {
        Keypad k;
        k.state->navigation()->setTab(Navigation::Contacts);
        k.state->dialling()->number()->setText(QStringLiteral("999"));
        k.state->dialling()->callContact(Contact{QStringLiteral("Ada"), QStringLiteral("0161 496 0000")});
        QCOMPARE(k.state->navigation()->tab(), int(Navigation::Keypad));
        QCOMPARE(k.calls, QStringList{"to 0161 496 0000"}); // the number is on the keypad before the call
    }

    void numberNote_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("contactName");
        QTest::addColumn<bool>("offersAdd");
        // Blank input counts as nothing typed, so there is no offer to add a contact.
        QTest::newRow("nothing typed") << "" << "" << false;
        QTest::newRow("spaces only") << "   " << "" << false;
        QTest::newRow("unknown number") << "0800" << "" << true;
    }

    void numberNote()
    {
        QFETCH(QString, typed);
        QFETCH(QString, contactName);
        QFETCH(bool, offersAdd);
        Keypad k;
        QSignalSpy notes(k.state->dialling(), &Dialling::numberNoteChanged);
        k.state->dialling()->number()->setText(typed);
        QCOMPARE(k.state->dialling()->contactName(), contactName);
        QCOMPARE(k.state->dialling()->offersAddContact(), offersAdd);
        // The spy sees no numberNoteChanged when "" is set over an already empty field, but it
        // does for "   ", even though that offers nothing.
        QCOMPARE(notes.isEmpty(), typed.isEmpty());
    }

    // The name under the number is the phone book's match on digits (the
    // last nine when both have six or more), whatever the spacing or prefix.
    void numberNoteFromThePhoneBook_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("contactName");
        QTest::addColumn<bool>("offersAdd");
        QTest::newRow("national, no spaces") << "0871234567" << "Ada" << false;
        // Digits 353871234567 and the saved 0871234567 both end in 871234567, so the last nine
        // match.
        QTest::newRow("international +353") << "+353 87 123 4567" << "Ada" << false;
        QTest::newRow("spaced as saved, with blanks around") << " 087 123 4567 " << "Ada" << false;
        // "1001" matches the nameless entry: the name stays empty, yet the number is known, so
        // adding a contact is not offered.
        QTest::newRow("a contact without a name still has the number") << "1001" << "" << false;
        // "001" has fewer than six digits, so the nine-digit suffix rule does not apply and it
        // does not match "1001".
        QTest::newRow("an extension is not a suffix") << "001" << "" << true;
        QTest::newRow("no digits") << "abc" << "" << true;
    }
    // Builds a Dialling on its own, with no fixture, whose name lookup runs contactNameFor over a
    // two-entry book.
    void numberNoteFromThePhoneBook()
    {
        QFETCH(QString, typed);
        QFETCH(QString, contactName);
        QFETCH(bool, offersAdd);
        const QList<Contact> book{{QStringLiteral("Ada"), QStringLiteral("087 123 4567")}, {QString(), QStringLiteral("1001")}};
        Dialling d([&book](const QString &number) { return contactNameFor(number, book); });
        d.number()->setText(typed);
        QCOMPARE(d.contactName(), contactName);
        QCOMPARE(d.offersAddContact(), offersAdd);
    }

    // Indices 7 and -1 are ignored and the tab stays on Chat. The spy counts one change, for the
    // single real switch.
    void selectTab()
    {
        Keypad k;
        Navigation *nav = k.state->navigation();
        QSignalSpy changes(nav, &Navigation::changed);
        nav->selectTab(Navigation::Chat);
        QCOMPARE(nav->tab(), int(Navigation::Chat));
        nav->selectTab(7);
        nav->selectTab(-1);
        QCOMPARE(nav->tab(), int(Navigation::Chat));
        QCOMPARE(changes.count(), 1);
    }

    // The side effects of selecting a tab, from the tab that was current.
    void selectTabSideEffects_data()
    {
        // Tabs are given by index, as the row names show: 0 keypad, 1 contacts, 2 recents, 3 chat,
        // 4 messages, 5 settings.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("editorOpen");   // afterwards (it was open before)
        QTest::addColumn<int>("missed");        // afterwards (2 before)
        QTest::addColumn<bool>("chatVisible");  // afterwards (true before)
        // Leaving Contacts closes the contact editor, and staying on it keeps the editor open.
        // Selecting Recents clears the two missed calls, even when Recents is already current.
        // Only selecting Chat keeps the chat visible.
        QTest::newRow("contacts to keypad") << 1 << 0 << false << 2 << false;
        QTest::newRow("contacts to contacts") << 1 << 1 << true << 2 << false;
        QTest::newRow("contacts to recents") << 1 << 2 << false << 0 << false;
        QTest::newRow("keypad to recents") << 0 << 2 << true << 0 << false;
        QTest::newRow("recents to recents") << 2 << 2 << true << 0 << false;
        QTest::newRow("keypad to chat") << 0 << 3 << true << 2 << true;
        QTest::newRow("chat to messages") << 3 << 4 << true << 2 << false;
        QTest::newRow("settings to settings") << 5 << 5 << true << 2 << false;
    }

    void selectTabSideEffects()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, editorOpen);
        QFETCH(int, missed);
        QFETCH(bool, chatVisible);
        Keypad k;
        Navigation *nav = k.state->navigation();
        // setTab places the starting tab before the editor, the missed calls and the chat are set
        // up, so the values checked afterwards reflect what selectTab did.
        nav->setTab(from);
        k.state->phoneBook()->openContactEditor();
        k.state->history()->addMissedCall();
        k.state->history()->addMissedCall();
        ChatController &chat = k.state->chat()->chat();
        chat.setChatVisible(true);

        nav->selectTab(to);
        QCOMPARE(nav->tab(), to);
        QCOMPARE(k.state->phoneBook()->editorOpen(), editorOpen);
        QCOMPARE(k.state->history()->missedCount(), missed);
        // The Recents badge follows the missed count: 0 after Recents is selected, and 2
        // otherwise.
        QCOMPARE(nav->badgeFor(Navigation::Recents), missed);
        QCOMPARE(chat.chatVisible(), chatVisible);
    }

    // Putting a number on the keypad leaves the chat without the other steps
    // of a tab selection; adding a contact for it opens a new contact.
    void keypadShortcutsAndAddContact()
    {
        Keypad k;
        Navigation *nav = k.state->navigation();
        ChatController &chat = k.state->chat()->chat();
        nav->selectTab(Navigation::Chat);
        k.state->history()->addMissedCall();
        // Loading from Chat lands on the keypad and hides the chat. The missed count stays at 1
        // because Recents was never selected.
        k.state->dialling()->loadToKeypad(QStringLiteral("204"));
        QCOMPARE(nav->tab(), int(Navigation::Keypad));
        QVERIFY(!chat.chatVisible());
        QCOMPARE(k.state->history()->missedCount(), 1);

        // Moves to Contacts with the editor open, the keypad's "204" as its number and a blank
        // name.
        k.state->dialling()->addContactForNumber();
        QCOMPARE(nav->tab(), int(Navigation::Contacts));
        QVERIFY(k.state->phoneBook()->editorOpen());
        QCOMPARE(k.state->phoneBook()->contactNumber()->text(), QStringLiteral("204"));
        QCOMPARE(k.state->phoneBook()->contactName()->text(), QString());
    }

    void badges()
    {
        Keypad k;
        Navigation *nav = k.state->navigation();
        // Before a badge source is set, all six tabs report 0.
        for (int tab = 0; tab < 6; ++tab)
            QCOMPARE(nav->badgeFor(tab), 0);
        QSignalSpy changes(nav, &Navigation::badgesChanged);
        // Setting the source emits badgesChanged once. A count of 120 is shown by Badges::text as
        // "99+".
        nav->setBadgeSource([](int tab) { return tab == Navigation::Recents ? 3 : tab == Navigation::Chat ? 120 : 0; });
        QCOMPARE(changes.count(), 1);
        QCOMPARE(nav->badgeFor(Navigation::Recents), 3);
        QCOMPARE(Badges::text(nav->badgeFor(Navigation::Chat)), QStringLiteral("99+"));
    }
};

QTEST_MAIN(TestKeypad)
#include "tst_keypad.moc"
