// The chat screens of a main screen in a window, signed in to line 1001 of
// the test's reference line service, with line 1002 beside it: the badge and
// "Message" button on the contacts that are app lines, and starting a direct
// chat and a group from the new chat sheet by keyboard, which opens the
// conversation here and shows it on the other line.

#include "../service/signedin.h"
#include "chatrig.h"
#include "statefixture.h"

#include "chat/chatstate.h"
#include "contacts/phonebook.h"
#include "line/lineconnection.h"
#include "shell/navigation.h"
#include "ui/textfield.h"

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// The standard business, with line 1002's mobile in +353 form.
SeedJson mobileSeed()
{
    SeedJson seed = RefService::standardSeed();
    for (auto &line : seed["lines"]) {
        if (line["username"] == "1002")
            line["mobile"] = "+353871234567";
    }
    return seed;
}

struct ChatScreen : StateFixture {
    ChatScreen(ChatRig &rig, const TestCa &ca) : StateFixture(options(rig))
    {
        signInToService(*state, ca);
        state->line()->setRegistered(true);
        show(440, 760);
    }
    static MainScreenOptions options(ChatRig &rig)
    {
        MainScreenOptions o;
        o.serviceHost = rig.service.host();
        return o;
    }
    ChatController &chat() const { return state->chat()->chat(); }
    void frame()
    {
        (void)view->grabWindow();
        (void)view->grabWindow();
    }
    void key(int k) { QTest::keyClick(view.get(), Qt::Key(k)); }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
    }
    bool sheetOpen() const
    {
        QObject *sheet = view->rootObject()->findChild<QObject *>(QStringLiteral("newChatSheet"));
        return sheet && sheet->property("opened").toBool();
    }
    QList<QQuickItem *> visibleNamed(const QString &name) const
    {
        QList<QQuickItem *> out;
        for (QQuickItem *i : items()) {
            if (i->isVisible() && i->objectName() == name)
                out << i;
        }
        return out;
    }
    void addContact(const QString &name, const QString &number)
    {
        PhoneBook *book = state->phoneBook();
        book->openContactEditor();
        book->contactName()->setText(name);
        book->contactNumber()->setText(number);
        book->saveContact();
    }
};

// The conversations line 1002 has, by title.
QStringList titlesSeenBy(ChatLine &other)
{
    other.wait(other.chat().refresh());
    QStringList out;
    for (const json::Json &c : other.chat().conversations())
        out << other.chat().titleFor(chat::textOf(c, "id"));
    return out;
}

} // namespace

class TestChatScreens : public QObject
{
    Q_OBJECT
    TestCa m_ca;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    // The tab says so when chat is not switched on for the line (the
    // service answers 404).
    void tabNotes()
    {
        SeedJson seed = RefService::standardSeed();
        for (auto &line : seed["lines"]) {
            if (line["username"] == "1001")
                line["chat"] = false;
        }
        ChatRig rig(m_ca, seed);
        ChatScreen s(rig, m_ca);
        s.state->navigation()->selectTab(Navigation::Chat);
        QVERIFY(QTest::qWaitFor([&] { return s.chat().off(); }, 5000));
        s.frame();
        QVERIFY(s.item(QStringLiteral("chatOff")));
        QVERIFY(!s.item(QStringLiteral("chatSignedOut")));
        QVERIFY(!s.item(QStringLiteral("chatListView")));
    }

    // A 4-digit number equal to a line's extension and an Irish mobile the
    // directory holds in +353 form get the badge and the button; another
    // number gets neither. The button opens the direct chat on the chat tab.
    void contactsThatAreAppLines()
    {
        ChatRig rig(m_ca, mobileSeed());
        ChatScreen s(rig, m_ca);
        s.addContact(QStringLiteral("Surgery"), QStringLiteral("1002"));
        s.addContact(QStringLiteral("Surgery mobile"), QStringLiteral("087 123 4567"));
        s.addContact(QStringLiteral("Plumber"), QStringLiteral("087 999 9999"));
        s.state->navigation()->selectTab(Navigation::Chat); // loads the directory
        QVERIFY(QTest::qWaitFor([&] { return s.chat().ready() && !s.chat().lines().isEmpty(); }, 5000));
        s.state->navigation()->selectTab(Navigation::Contacts);
        s.frame();

        QCOMPARE(s.visibleNamed(QStringLiteral("appUserBadge")).size(), 2);
        QStringList buttons;
        for (QQuickItem *b : s.visibleNamed(QStringLiteral("messageButton")))
            buttons << QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Message Surgery"), QStringLiteral("Message Surgery mobile")}));

        QQuickItem *message = s.byAccessibleName(QStringLiteral("Message Surgery"));
        QVERIFY(message);
        message->forceActiveFocus();
        s.key(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !s.chat().openId().isEmpty(); }, 5000));
        QCOMPARE(s.state->navigation()->tab(), int(Navigation::Chat));
        QCOMPARE(s.chat().titleFor(s.chat().openId()), QStringLiteral("Surgery"));
    }

    // From the pen: one line ticked starts a direct chat; two ticked want a
    // group name before "Start group" works. Each opens here and shows on
    // line 1002.
    void newChatSheet()
    {
        ChatRig rig(m_ca);
        ChatLine &surgery = rig.line(QStringLiteral("1002"));
        ChatScreen s(rig, m_ca);
        s.state->navigation()->selectTab(Navigation::Chat);
        QVERIFY(QTest::qWaitFor([&] { return s.chat().ready() && !s.chat().lines().isEmpty(); }, 5000));
        s.frame();
        QVERIFY(s.item(QStringLiteral("chatListNote")));
        QCOMPARE(s.state->chat()->list()->note(), QStringLiteral("No chats yet. Tap the pen to start one."));

        // The directory's first line is Surgery (1002), then Back office.
        const auto openSheet = [&] {
            QQuickItem *pen = s.byAccessibleName(QStringLiteral("New chat"));
            QVERIFY(pen);
            pen->forceActiveFocus();
            s.key(Qt::Key_Return);
            QVERIFY(QTest::qWaitFor([&] { return s.sheetOpen(); }, 2000));
            s.frame();
        };
        openSheet();
        QCOMPARE(s.state->chat()->newChat()->buttonText(), QStringLiteral("Start chat"));
        s.key(Qt::Key_Return); // nothing ticked: nothing happens
        QVERIFY(s.sheetOpen());
        s.key(Qt::Key_Space);
        QCOMPARE(s.state->chat()->newChat()->pick().ticked.size(), 1);
        s.key(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !s.chat().openId().isEmpty(); }, 5000));
        QVERIFY(!s.sheetOpen());
        QCOMPARE(s.chat().titleFor(s.chat().openId()), QStringLiteral("Surgery"));
        QVERIFY(titlesSeenBy(surgery).contains(QStringLiteral("Reception")));

        // Back to the list; a group of both lines.
        s.chat().close();
        s.frame();
        openSheet();
        QVERIFY(s.state->chat()->newChat()->pick().ticked.isEmpty()); // a new sheet starts empty
        s.key(Qt::Key_Space);
        s.key(Qt::Key_Down);
        s.key(Qt::Key_Space);
        s.frame();
        QVERIFY(s.item(QStringLiteral("groupNameField")));
        QCOMPARE(s.state->chat()->newChat()->buttonText(), QStringLiteral("Start group"));
        s.key(Qt::Key_Return); // no name yet
        QVERIFY(s.sheetOpen());
        s.key(Qt::Key_Tab);
        s.type(QStringLiteral("Desk"));
        s.key(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return s.chat().kindOf(s.chat().openId()) == u"group"; }, 5000));
        QCOMPARE(s.chat().titleFor(s.chat().openId()), QStringLiteral("Desk"));
        QCOMPARE(s.chat().memberCount(s.chat().openId()), 3);
        QVERIFY(titlesSeenBy(surgery).contains(QStringLiteral("Desk")));

        // Escape lets a sheet go without starting anything.
        s.chat().close();
        s.frame();
        const int conversations = int(s.chat().conversations().size());
        openSheet();
        s.key(Qt::Key_Space);
        s.key(Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !s.sheetOpen(); }, 2000));
        QTest::qWait(300);
        QVERIFY(s.chat().openId().isEmpty());
        QCOMPARE(int(s.chat().conversations().size()), conversations);

        // Two conversations: no search box, until there is a search text;
        // one that matches nothing shows the note and keeps the box, and
        // Escape in the box clears it.
        s.frame();
        QVERIFY(!s.item(QStringLiteral("chatSearchBox")));
        s.state->chat()->chatSearch()->setText(QStringLiteral(" xyz"));
        s.frame();
        QCOMPARE(s.state->chat()->list()->note(), QStringLiteral("No chat matches \"xyz\"."));
        QVERIFY(s.item(QStringLiteral("chatListNote")));
        QQuickItem *box = s.byAccessibleName(QStringLiteral("Search"));
        QVERIFY(box);
        box->forceActiveFocus();
        s.key(Qt::Key_Escape);
        s.frame();
        QVERIFY(s.state->chat()->chatSearch()->text().isEmpty());
        QCOMPARE(s.state->chat()->list()->model()->count(), conversations);
        QVERIFY(s.item(QStringLiteral("chatRows")));
    }
};

QTEST_MAIN(TestChatScreens)
#include "tst_chatscreens.moc"
