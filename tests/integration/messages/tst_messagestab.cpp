// The Messages screen in a window against the reference line service: the
// loads the main screen starts (opening the tab, "Refresh", the quiet one on
// the return to the foreground), the badge, a tap that marks a message seen,
// and the questions before a deletion and before clearing, from the keyboard.

#include "../service/signedin.h"
#include "messageseed.h"
#include "statefixture.h"

#include "line/lineconnection.h"
#include "messages/agentmessages.h"
#include "shell/navigation.h"
#include "ui/textfield.h"

using namespace tellwick;
using namespace tellwick::testing;

class TestMessagesTab : public QObject
{
    Q_OBJECT
    TestCa m_ca;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    // Deleting from the keyboard asks first: Escape keeps the message,
    // Enter deletes it for the business. "Clear" asks with the count.
    void deleteAndClear()
    {
        RefService service(m_ca, seedWith(threeMessages()));
        QVERIFY(service.start());
        MainScreenOptions options;
        options.serviceHost = service.host();
        StateFixture s(std::move(options));
        signInToService(*s.state, m_ca);
        s.state->line()->setRegistered(true);
        s.show(440, 700);
        AgentMessages &messages = *s.state->messages();
        s.state->navigation()->selectTab(Navigation::Messages);
        QVERIFY(QTest::qWaitFor([&] { return messages.model()->count() == 3; }, 5000));
        const auto frame = [&] {
            (void)s.view->grabWindow();
            (void)s.view->grabWindow();
        };
        frame();
        const auto tile = [&](const QString &id) -> QQuickItem * {
            for (QQuickItem *i : s.items()) {
                if (i->isVisible() && i->objectName() == u"messageTile" && i->property("messageId").toString() == id)
                    return i;
            }
            return nullptr;
        };
        const auto dialogOpen = [&](const char *name) {
            QObject *d = s.view->rootObject()->findChild<QObject *>(QString::fromLatin1(name));
            return d && d->property("opened").toBool();
        };

        // A tap (Enter) marks it seen.
        QVERIFY(tile(QStringLiteral("41")));
        tile(QStringLiteral("41"))->forceActiveFocus();
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(messages.unreadMessages(), 1);
        QVERIFY(service.waitForLog(QStringLiteral("/line/messages/41/seen")));

        // Delete asks; Escape keeps it.
        QTest::keyClick(s.view.get(), Qt::Key_Delete);
        QVERIFY(QTest::qWaitFor([&] { return dialogOpen("deleteMessageDialog"); }, 2000));
        QTest::keyClick(s.view.get(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !dialogOpen("deleteMessageDialog"); }, 2000));
        QCOMPARE(messages.model()->count(), 3);

        // Enter deletes it.
        tile(QStringLiteral("43"))->forceActiveFocus();
        QTest::keyClick(s.view.get(), Qt::Key_Delete);
        QVERIFY(QTest::qWaitFor([&] { return dialogOpen("deleteMessageDialog"); }, 2000));
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return messages.model()->count() == 2; }, 2000));
        QVERIFY(service.waitForLog(QStringLiteral("/line/messages/delete")));
        QCOMPARE(messages.unreadMessages(), 0);

        // "Clear" asks about both, and empties the screen.
        frame();
        QQuickItem *clear = s.byAccessibleName(QStringLiteral("Clear"));
        QVERIFY(clear);
        clear->forceActiveFocus();
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return dialogOpen("clearMessagesDialog"); }, 2000));
        QVERIFY(s.view->rootObject()->findChild<QObject *>(
            QStringLiteral("clearMessagesDialog"))
                ->property("text")
                .toString()
                .startsWith(QStringLiteral("This removes all 2 messages for the whole business")));
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return messages.empty(); }, 5000));
        frame();
        QVERIFY(s.item(QStringLiteral("noMessages")));
        QVERIFY(!s.item(QStringLiteral("clearMessagesButton")));
    }

    // The main screen loads the list when the tab is opened and, quietly,
    // when the program comes back to the foreground with the line
    // registered; the tab's badge follows the count.
    void onTheMainScreen()
    {
        RefService service(m_ca, seedWith(threeMessages()));
        QVERIFY(service.start());
        MainScreen screen({MainScreen::manualClock(QTime(9, 0)), service.host()});
        signInToService(*screen.state, m_ca);
        screen.state->startUp();
        AgentMessages &messages = *screen.state->messages();
        Navigation &navigation = *screen.state->navigation();

        // Nothing is loaded at start, and not in the background while unregistered.
        screen.state->resumed();
        QTest::qWait(200);
        QVERIFY(!service.log().contains(QStringLiteral("/line/messages")));

        navigation.selectTab(Navigation::Messages);
        QVERIFY(QTest::qWaitFor([&] { return navigation.badgeFor(Navigation::Messages) == 2; }, 5000));
        messages.tap(QStringLiteral("41"));
        QCOMPARE(navigation.badgeFor(Navigation::Messages), 1);

        // Back in the foreground while registered, offline: the list stays
        // and no line shows.
        service.stop();
        screen.state->line()->setRegistered(true);
        screen.state->resumed();
        QVERIFY(messages.loadingMessages());
        QVERIFY(QTest::qWaitFor([&] { return !messages.loadingMessages(); }, 15000));
        QVERIFY(!messages.messagesError());
        QCOMPARE(navigation.badgeFor(Navigation::Messages), 1);
        QCOMPARE(messages.model()->count(), 3);
        screen.state->shutDown();
        screen.state.reset();
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestMessagesTab)
#include "tst_messagestab.moc"
