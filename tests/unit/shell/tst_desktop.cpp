// The wide layout at the program's default size, used as a desktop user would:
// by keyboard alone from the sign-in card to a placed call, with a name on
// everything that takes the focus; the side menu, the account card and the
// call in progress.

#include "callrecords.h"
#include "fakecall.h"
#include "statefixture.h"

#include "call/callsession.h"
#include "keypad/dialling.h"
#include "line/lineconnection.h"
#include "shell/accountsummary.h"
#include "shell/announcer.h"
#include "shell/navigation.h"
#include "contacts/phonebook.h"
#include "recents/callhistory.h"
#include "service/devicesetup.h"
#include "records/activitylog.h"

#include <QAccessible>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

struct Desktop : StateFixture {
    Desktop()
    {
        state->dialling()->setCallPlacer([this](bool video) {
            calls << (video ? "video " : "") + state->dialling()->number()->text();
        });
    }

    QQuickItem *focused() const { return view->activeFocusItem(); }

    // The accessible name of the focused item (or of the nearest ancestor
    // that assistive tools see).
    QString focusedName() const
    {
        for (QQuickItem *i = focused(); i; i = i->parentItem()) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(i);
            if (a && a->role() != QAccessible::NoRole && !a->text(QAccessible::Name).isEmpty())
                return a->text(QAccessible::Name);
        }
        return {};
    }

    // Presses Tab until the focused item is named `name`; every item on the
    // way must have a name. False when it was not reached in `limit` steps.
    bool tabTo(const QString &name, int limit = 40)
    {
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(view.get(), Qt::Key_Tab);
            const QString now = focusedName();
            if (now.isEmpty()) {
                qWarning() << "a focused item has no name:" << focused();
                return false;
            }
            walked << now;
            if (now == name)
                return true;
        }
        qWarning() << "never reached" << name << "walking" << walked;
        return false;
    }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
    }

    QStringList calls;
    QStringList walked;
    FakeCall call;
};

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // From a first start to a placed call with the keyboard alone.
    void signInAndDialByKeyboard()
    {
        Desktop d;
        d.show(1280, 720);
        QVERIFY(d.item(QStringLiteral("signInCard")));
        QVERIFY(!d.item(QStringLiteral("sideMenu")));

        // Sign in with the manual form.
        QVERIFY(d.tabTo(QStringLiteral("Enter details manually")));
        QTest::keyClick(d.view.get(), Qt::Key_Space);
        QVERIFY(d.state->line()->manualSignIn());
        QVERIFY(d.tabTo(QStringLiteral("SIP address")));
        QTest::keyClick(d.view.get(), Qt::Key_A, Qt::ControlModifier);
        d.type(QStringLiteral("sip:1001@voice.example.com"));
        QVERIFY(d.tabTo(QStringLiteral("Username")));
        QVERIFY(d.tabTo(QStringLiteral("Password")));
        d.type(QStringLiteral("secret"));
        QVERIFY(d.state->line()->hasAccount());
        // Typing the password does not take the form away; Connect does.
        QCOMPARE(d.state->line()->password()->text(), QStringLiteral("secret"));
        QVERIFY(d.item(QStringLiteral("signInCard")));
        QVERIFY(d.tabTo(QStringLiteral("Connect")));
        QTest::keyClick(d.view.get(), Qt::Key_Return);

        // The side menu and the keypad pane, the number field holding the focus.
        QTRY_VERIFY(d.item(QStringLiteral("sideMenu")));
        QVERIFY(d.item(QStringLiteral("keypadPane")));
        QTRY_COMPARE(d.focused() ? d.focused()->objectName() : QString(), QStringLiteral("numberField"));
        d.type(QStringLiteral("1003"));
        QTest::keyClick(d.view.get(), Qt::Key_Return);
        QCOMPARE(d.calls, QStringList{"1003"});

        // Digits typed while a key of the pad has the focus still go to the number.
        QVERIFY(d.tabTo(QStringLiteral("5")));
        d.type(QStringLiteral("#7"));
        QCOMPARE(d.state->dialling()->number()->text(), QStringLiteral("1003#7"));
        QTest::keyClick(d.view.get(), Qt::Key_Backspace);
        QCOMPARE(d.state->dialling()->number()->text(), QStringLiteral("1003#"));

        // "New call" puts the focus back into the number field.
        QVERIFY(d.tabTo(QStringLiteral("New call")));
        QTest::keyClick(d.view.get(), Qt::Key_Return);
        QCOMPARE(d.focused()->objectName(), QStringLiteral("numberField"));
    }

    // Enter in a field of the sign-in card does what its form's button does.
    void enterInTheSignInFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("setup code") << "Setup link or code" << "RCPT-2345" << "Checking that code…";
        QTest::newRow("password") << "Password" << "secret" << "Transport: connecting";
    }
    void enterInTheSignInFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        Desktop d;
        if (field == u"Password") {
            d.state->line()->uri()->setText(QStringLiteral("sip:1001@voice.example.com"));
            d.state->line()->user()->setText(QStringLiteral("1001"));
            d.state->line()->setManualSignIn(true);
        }
        d.show(1280, 720);
        QVERIFY(d.tabTo(field));
        d.type(text);
        QTest::keyClick(d.view.get(), Qt::Key_Return);
        const QStringList lines = d.state->log()->lines();
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.endsWith(logged); }),
                 qPrintable(lines.join(u'\n')));
    }

    // The contact editor left open survives a resize across the threshold,
    // with what was typed into it.
    void resizeKeepsTheOpenEditor()
    {
        Desktop d;
        d.state->line()->setRegistered(true);
        d.show(1280, 720);
        d.state->navigation()->selectTab(Navigation::Contacts);
        d.state->phoneBook()->openContactEditor(-1);
        QTRY_VERIFY(d.item(QStringLiteral("contactEditor")));
        QTRY_COMPARE(d.focusedName(), QStringLiteral("Name"));
        d.type(QStringLiteral("Ada"));
        for (const QSize size : {QSize(899, 720), QSize(900, 520), QSize(640, 480), QSize(1280, 720)}) {
            d.view->resize(size);
            QTRY_COMPARE(bool(d.item(QStringLiteral("sideMenu"))), size.width() >= 900 && size.height() >= 520);
            QVERIFY2(d.item(QStringLiteral("contactEditor")), qPrintable(QStringLiteral("at %1 x %2").arg(size.width()).arg(size.height())));
            QCOMPARE(d.state->navigation()->tab(), int(Navigation::Contacts));
        }
        QCOMPARE(d.state->phoneBook()->contactName()->text(), QStringLiteral("Ada"));
        QTRY_COMPARE(d.focusedName(), QStringLiteral("Name"));
    }

    // With the keyboard alone in the wide layout: call back from the
    // recents, then add a contact and call it.
    void recentsAndContactsByKeyboard()
    {
        Desktop d;
        d.state->line()->setRegistered(true);
        d.state->history()->addRecord(callRecord(QStringLiteral("1003"), QString(), true, true, 65, d.clock->now()));
        d.show(1280, 720);

        QVERIFY(d.tabTo(QStringLiteral("Recents")));
        QTest::keyClick(d.view.get(), Qt::Key_Space);
        QVERIFY(d.item(QStringLiteral("recentsCardPane")));
        QVERIFY(d.tabTo(QStringLiteral("Call back 1003")));
        QTest::keyClick(d.view.get(), Qt::Key_Space);
        QCOMPARE(d.calls, QStringList{"1003"});

        QVERIFY(d.tabTo(QStringLiteral("Contacts")));
        QTest::keyClick(d.view.get(), Qt::Key_Space);
        QCOMPARE(d.state->navigation()->tab(), int(Navigation::Contacts));
        QVERIFY(d.tabTo(QStringLiteral("Add contact")));
        QTest::keyClick(d.view.get(), Qt::Key_Return);
        QTRY_VERIFY(d.item(QStringLiteral("contactEditor")));
        QTRY_COMPARE(d.focusedName(), QStringLiteral("Name"));
        d.type(QStringLiteral("Ada"));
        QVERIFY(d.tabTo(QStringLiteral("Number")));
        d.type(QStringLiteral("087 123"));
        QTest::keyClick(d.view.get(), Qt::Key_Return);
        QTRY_VERIFY(!d.item(QStringLiteral("contactEditor")));
        QCOMPARE(d.state->phoneBook()->contacts().size(), 1);
        (void)d.view->grabWindow(); // the list makes its new row at the next frame
        QVERIFY(d.tabTo(QStringLiteral("Call Ada")));
        QTest::keyClick(d.view.get(), Qt::Key_Space);
        QCOMPARE(d.calls, (QStringList{"1003", "087 123"}));
    }

    // The side items select their tabs; the account card opens Settings.
    void sideMenu()
    {
        Desktop d;
        d.state->line()->setRegistered(true);
        d.show(1280, 720);
        QVERIFY(d.tabTo(QStringLiteral("Recents")));
        QTest::keyClick(d.view.get(), Qt::Key_Space);
        QCOMPARE(d.state->navigation()->tab(), int(Navigation::Recents));
        QVERIFY(d.item(QStringLiteral("recentsCardPane")));
        QVERIFY(!d.item(QStringLiteral("listColumn")));

        QVERIFY(d.tabTo(QStringLiteral("Line 1001, Connected, Available. Settings")));
        QTest::keyClick(d.view.get(), Qt::Key_Return);
        QCOMPARE(d.state->navigation()->tab(), int(Navigation::Settings));
        QVERIFY(d.item(QStringLiteral("settingsPane")));
    }

    // What the account card says, as the line and the call change.
    void accountCard_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("callUp");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("presence");
        QTest::newRow("registered") << " 1001 " << true << false << "Line 1001" << "Connected" << "Available";
        QTest::newRow("on a call") << "1001" << true << true << "Line 1001" << "Connected" << "On a call";
        QTest::newRow("not connected") << "1001" << false << false << "Line 1001" << "Not connected" << "Offline";
        QTest::newRow("no user name") << "  " << false << false << "This line" << "Not connected" << "Offline";
    }
    void accountCard()
    {
        QFETCH(QString, user);
        QFETCH(bool, registered);
        QFETCH(bool, callUp);
        Desktop d;
        d.state->line()->user()->setText(user);
        d.state->line()->setRegistered(registered);
        if (callUp)
            d.state->call()->setCall(&d.call, CallState::Confirmed);
        const AccountSummary *account = d.state->account();
        QTEST(account->name(), "name");
        QTEST(account->statusText(), "status");
        QTEST(account->presenceWords(), "presence");
        QCOMPARE(account->lineText(), QString()); // only under the line's own name
    }

    // A setup link that arrives while a line is signed in asks over the main
    // screen: the keyboard lands on "Keep line", so Enter keeps the line, as
    // do Escape and "Keep line"; only "Replace line" redeems the link. The
    // question and its buttons are named.
    void replaceLineQuestion_data()
    {
        QTest::addColumn<QString>("answer"); // a key, or the name of the button pressed
        QTest::addColumn<QString>("logged");
        QTest::newRow("Escape keeps") << "Escape" << "Setup link declined; the line was kept.";
        QTest::newRow("Enter keeps") << "Enter" << "Setup link declined; the line was kept.";
        QTest::newRow("Keep line") << "Keep line" << "Setup link declined; the line was kept.";
        QTest::newRow("Replace line") << "Replace line" << "Fetching your account…";
    }
    void replaceLineQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(QString, logged);
        Desktop d;
        d.state->line()->uri()->setText(QStringLiteral("sip:1001@voice.example.com"));
        d.state->line()->user()->setText(QStringLiteral("1001"));
        d.state->line()->password()->setText(QStringLiteral("secret"));
        d.state->line()->setRegistered(true);
        d.show(1280, 720);
        QVERIFY(!d.item(QStringLiteral("replaceLineQuestion")));

        d.state->setup()->offerLink(QStringLiteral("reception-1002"));
        QTRY_VERIFY(d.item(QStringLiteral("replaceLineQuestion")));
        QCOMPARE(d.item(QStringLiteral("replaceLineQuestion"))->property("text").toString(),
                 QStringLiteral("Replace line 1001 with the line in this link?"));
        // The refusal holds the keyboard, even against the keypad pane that
        // asked for it as the window came up.
        QCoreApplication::processEvents();
        QTRY_COMPARE(d.focusedName(), QStringLiteral("Keep line"));
        if (answer == u"Escape") {
            QTest::keyClick(d.view.get(), Qt::Key_Escape);
        } else if (answer == u"Enter") {
            QTest::keyClick(d.view.get(), Qt::Key_Return);
        } else {
            QVERIFY(d.tabTo(answer, 6));
            QTest::keyClick(d.view.get(), Qt::Key_Space);
        }
        QVERIFY(!d.state->setup()->linkPending());
        QTRY_VERIFY(!d.item(QStringLiteral("replaceLineQuestion")));
        const QStringList lines = d.state->log()->lines();
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.endsWith(logged); }),
                 qPrintable(lines.join(u'\n')));
        // Only the answer given reached the setup.
        const QString other = logged.startsWith(u'F') ? QStringLiteral("declined") : QStringLiteral("Fetching");
        QVERIFY(std::none_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(other); }));
    }

    // What a screen reader hears without looking: registration, a call
    // ringing in (once), missed calls.
    void announcements()
    {
        Desktop d;
        QStringList said;
        QObject::connect(d.state->announcer(), &Announcer::announced, [&said](const QString &t) { said << t; });
        d.state->line()->setRegistered(true);
        FakeCall caller(CallDirection::Incoming, QStringLiteral("1002"));
        d.state->call()->handleCallEvent(&caller, {CallState::CallInitiation, CallOriginator::Remote, nullptr, {}});
        d.state->call()->handleCallEvent(&caller, {CallState::Progress, CallOriginator::Remote, nullptr, {}});
        d.state->call()->handleCallEvent(&caller, {CallState::Ended, CallOriginator::Remote, nullptr, {}});
        d.state->line()->setRegistered(false);
        QCOMPARE(said, (QStringList{"Line registered", "Incoming voice call from 1002", "1 missed call",
                                    "Line not connected"}));
    }

    // A call in progress: the pill with its timer in the side menu, the call
    // beside the list; the tab survives a resize to the narrow layout and back.
    void callInProgress()
    {
        Desktop d;
        d.state->line()->setRegistered(true);
        d.show(1280, 720);
        d.state->navigation()->selectTab(Navigation::Contacts);
        d.state->call()->handleCallEvent(&d.call, {CallState::CallInitiation, CallOriginator::Local, nullptr, {}});
        d.state->call()->handleCallEvent(&d.call, {CallState::Confirmed, CallOriginator::Remote, nullptr, {}});
        QTRY_VERIFY(d.item(QStringLiteral("onCallPill")));
        QVERIFY(!d.item(QStringLiteral("newCallButton")));
        QVERIFY(d.item(QStringLiteral("callScreen")));
        d.clock->advance(65s);
        auto *timer = d.item(QStringLiteral("onCallTimer"));
        QVERIFY(timer);
        QCOMPARE(timer->property("text").toString(), QStringLiteral("01:05"));

        d.view->resize(899, 720);
        QTRY_VERIFY(!d.item(QStringLiteral("sideMenu")));
        QVERIFY(d.item(QStringLiteral("callScreen")));
        d.view->resize(900, 520);
        QTRY_VERIFY(d.item(QStringLiteral("sideMenu")));
        QCOMPARE(d.state->navigation()->tab(), int(Navigation::Contacts));

        d.state->call()->handleCallEvent(&d.call, {CallState::Ended, CallOriginator::Remote, nullptr, {}});
        QTRY_VERIFY(d.item(QStringLiteral("newCallButton")));
        QVERIFY(d.item(QStringLiteral("pickContactPane")));
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
