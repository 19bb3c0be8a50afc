// The settings screen in a window, driven from the keyboard: every section
// closed at start and each opening and closing on its own, the "Account"
// rows, the notes that follow the theme, the version as shown, and what the
// line's settings show before the service has answered.

#include "statefixture.h"

#include "line/lineconnection.h"
#include "settings/appinfo.h"
#include "settings/linesettings.h"
#include "shell/navigation.h"
#include "ui/look.h"

using namespace tellwick;
using namespace tellwick::testing;

namespace {

struct SettingsScreen : StateFixture {
    explicit SettingsScreen(const QString &theme = QStringLiteral("light"), int width = 440, int height = 700)
    {
        QCoro::waitFor(state->look()->setTheme(theme));
        state->line()->setRegistered(true);
        state->navigation()->setTab(Navigation::Settings);
        show(width, height);
        frame();
    }

    void frame()
    {
        (void)view->grabWindow();
        (void)view->grabWindow();
    }

    // Presses Enter on the control assistive tools know by this name.
    bool press(const QString &name)
    {
        QQuickItem *control = byAccessibleName(name);
        if (!control)
            return false;
        control->forceActiveFocus();
        QTest::keyClick(view.get(), Qt::Key_Return);
        frame();
        return true;
    }

    QString text(const QString &objectName)
    {
        QQuickItem *i = item(objectName);
        return i ? i->property("text").toString() : QStringLiteral("<none>");
    }
};

} // namespace

class TestSettingsTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every section starts closed; each opens and closes on its own header.
    void sections()
    {
        SettingsScreen s;
        for (const char *title : {"Account", "How calls are answered", "Forward number", "Staff list", "Appearance",
                                  "Accent colour", "Background", "Ringtone", "Another device", "Diagnostics"})
            QVERIFY2(s.byAccessibleName(QString::fromUtf8(title) + QStringLiteral(", closed")), title);
        QVERIFY(s.state->appInfo()->openSections().isEmpty());

        QVERIFY(s.press(QStringLiteral("Appearance, closed")));
        QVERIFY(s.press(QStringLiteral("Ringtone, closed")));
        QCOMPARE(s.state->appInfo()->openSections(), QStringList({"Appearance", "Ringtone"}));
        QVERIFY(s.byAccessibleName(QStringLiteral("Follow the system")));
        QVERIFY(s.byAccessibleName(QStringLiteral("Classic  ·  Irish double ring, chosen")));

        // Leaving the screen and coming back keeps them open.
        s.state->navigation()->selectTab(Navigation::Keypad);
        s.state->navigation()->selectTab(Navigation::Settings);
        s.frame();
        QVERIFY(s.press(QStringLiteral("Appearance, open")));
        QCOMPARE(s.state->appInfo()->openSections(), QStringList({"Ringtone"}));
        QVERIFY(!s.byAccessibleName(QStringLiteral("Appearance, open")));
    }

    // Choices are made from the keyboard: Tab reaches them, Enter takes them.
    void choicesFromTheKeyboard()
    {
        SettingsScreen s;
        QVERIFY(s.press(QStringLiteral("Appearance, closed")));
        QQuickItem *header = s.byAccessibleName(QStringLiteral("Appearance, open"));
        QVERIFY(header);
        header->forceActiveFocus();
        QTest::keyClick(s.view.get(), Qt::Key_Tab);
        QTest::keyClick(s.view.get(), Qt::Key_Tab);
        QTest::keyClick(s.view.get(), Qt::Key_Tab);
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return s.state->look()->themeMode() == u"dark"; }, 2000));
        QVERIFY(s.press(QStringLiteral("Background, closed")));
        QCOMPARE(s.text(QStringLiteral("backgroundNote")),
                        QStringLiteral("Dark mode has its own background, so this takes effect in light mode."));
        QVERIFY(s.press(QStringLiteral("Light")));
        QCOMPARE(s.text(QStringLiteral("backgroundNote")), QStringLiteral("The page the app is painted on."));
        QVERIFY(s.press(QStringLiteral("Accent colour, closed")));
        QVERIFY(s.press(QStringLiteral("Pink")));
        QCOMPARE(s.state->look()->accentKey(), QStringLiteral("pink"));
    }

    // Before the chat's directory has answered there is no "Name" row; the
    // server, the status and the version show, empty values as "—".
    void account()
    {
        SettingsScreen s;
        QVERIFY(s.press(QStringLiteral("Account, closed")));
        QVERIFY(!s.item(QStringLiteral("accountName")));
        QVERIFY(s.byAccessibleName(QStringLiteral("Sign out of this device")));
        QCOMPARE(s.state->appInfo()->appVersion(),
                 AppInfo::versionText(QStringLiteral(TELLWICK_VERSION), QStringLiteral(TELLWICK_BUILD_NUMBER)));
        QVERIFY(!s.state->appInfo()->appVersion().isEmpty());
        QVERIFY(s.item(QStringLiteral("appVersion")));

        // Sign out asks first; staying signed in changes nothing.
        QObject *dialog = s.view->rootObject()->findChild<QObject *>(QStringLiteral("signOutDialog"));
        QVERIFY(dialog);
        QVERIFY(s.press(QStringLiteral("Sign out of this device")));
        QVERIFY(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 2000));
        QTest::keyClick(s.view.get(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 2000));
        QVERIFY(s.state->line()->registered());
    }

    void versionText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("shown");

        QTest::newRow("with a build number") << "2.0.1"
                                             << "7"
                                             << "2.0.1+7";
        QTest::newRow("without") << "2.0.1"
                                 << ""
                                 << "2.0.1";
        QTest::newRow("blank build number") << "2.0.1"
                                            << "  "
                                            << "2.0.1";
    }
    void versionText()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, shown);
        AppInfo info;
        QCOMPARE(info.appVersion(), QStringLiteral("..."));
        info.setVersion(version, build);
        QCOMPARE(info.appVersion(), shown);
    }

    // Until the status is read the agent's sections show, loading, and the
    // own mobile number does not.
    void beforeTheStatus()
    {
        SettingsScreen s;
        QVERIFY(!s.item(QStringLiteral("section Your mobile number")));
        QVERIFY(s.press(QStringLiteral("How calls are answered, closed")));
        QCOMPARE(s.text(QStringLiteral("modeFootnote")),
                        QStringLiteral("Not set. Calls are answered the way they always were."));
        QVERIFY(s.press(QStringLiteral("Forward number, closed")));
        QVERIFY(
            s.byAccessibleName(QStringLiteral("Loading..., Callers who ask to speak to someone are put through here")));
    }
};

QTEST_MAIN(TestSettingsTab)
#include "tst_settingstab.moc"
