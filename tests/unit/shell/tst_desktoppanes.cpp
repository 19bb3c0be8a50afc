// The wide layout's main area: which list and which pane each tab shows,
// with and without a call, an open contact editor or an open conversation.

#include "shell/desktoppanes.h"
#include "shell/navigation.h"

#include <QtTest>

using namespace tellwick;
using List = DesktopPanes::List;
using Pane = DesktopPanes::Pane;

// Each row of byTab_data fixes the four facts and the expected list and pane. byTab feeds one row
// at a time to the two static functions DesktopPanes::listFor and DesktopPanes::paneFor.
class TestDesktopPanes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void byTab_data()
    {
        // The tab column is an int, so each row casts its Navigation value to int. Values follow
        // "<<" in the order the columns are declared here.
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("callUp");
        QTest::addColumn<bool>("editorOpen");
        QTest::addColumn<bool>("conversationOpen");
        QTest::addColumn<List>("list");
        QTest::addColumn<Pane>("pane");

        QTest::newRow("keypad") << int(Navigation::Keypad) << false << false << false << List::Recents << Pane::Keypad;
        QTest::newRow("contacts") << int(Navigation::Contacts) << false << false << false << List::Contacts << Pane::PickContact;
        QTest::newRow("contacts, editing") << int(Navigation::Contacts) << false << true << false << List::Contacts
                                           << Pane::ContactEditor;
        // With no call, the Recents tab shows no list, only the card. With a call up (the "call on
        // recents" row), the list becomes Recents.
        QTest::newRow("recents: the card alone") << int(Navigation::Recents) << false << false << false << List::None
                                                 << Pane::RecentsCard;
        QTest::newRow("chat") << int(Navigation::Chat) << false << false << false << List::Chats << Pane::PickChat;
        QTest::newRow("chat, a conversation open") << int(Navigation::Chat) << false << false << true << List::Chats
                                                   << Pane::Conversation;
        QTest::newRow("messages") << int(Navigation::Messages) << false << false << false << List::None << Pane::Messages;
        QTest::newRow("settings") << int(Navigation::Settings) << false << false << false << List::None << Pane::Settings;
        // A call takes the pane whatever the tab; the list follows the tab.
        QTest::newRow("call on keypad") << int(Navigation::Keypad) << true << false << false << List::Recents << Pane::Call;
        // The editor is open here, yet the call still takes the pane.
        QTest::newRow("call on contacts, editing") << int(Navigation::Contacts) << true << true << false << List::Contacts
                                                   << Pane::Call;
        QTest::newRow("call on recents") << int(Navigation::Recents) << true << false << false << List::Recents << Pane::Call;
        // A conversation is open here, yet the call still takes the pane.
        QTest::newRow("call on chat") << int(Navigation::Chat) << true << false << true << List::Chats << Pane::Call;
        // Settings shows no list on its own, but with a call up these rows expect the Recents
        // list.
        QTest::newRow("call on settings") << int(Navigation::Settings) << true << false << false << List::Recents
                                          << Pane::Call;
    }

    void byTab()
    {
        QFETCH(int, tab);
        QFETCH(bool, callUp);
        QFETCH(bool, editorOpen);
        QFETCH(bool, conversationOpen);
        // Facts is built by aggregate initialisation, so the values must keep the struct's field
        // order: tab, callUp, editorOpen, conversationOpen.
        const DesktopPanes::Facts facts{tab, callUp, editorOpen, conversationOpen};
        // QTEST compares the result with the named column of the current row and reports the row's
        // name on a mismatch.
        QTEST(DesktopPanes::listFor(facts), "list");
        QTEST(DesktopPanes::paneFor(facts), "pane");
    }
};

// Only static functions are under test, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDesktopPanes)
#include "tst_desktoppanes.moc"
