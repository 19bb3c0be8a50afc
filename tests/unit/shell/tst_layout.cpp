// The narrow layout in a window: the shell's parts, the keypad from mouse and
// keyboard, and resizing across the wide layout's threshold, which keeps the
// selected tab and the call.

#include "call/incallcontrols.h"
#include "fakecall.h"
#include "statefixture.h"

#include <QBuffer>
#include <QImage>

#include "call/callsession.h"
#include "keypad/dialling.h"
#include "line/lineconnection.h"
#include "settings/linesettings.h"
#include "ui/look.h"
#include "shell/navigation.h"

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

// Layout adds two things to StateFixture: a record of placed calls and a fake call object. The
// tests use the fixture's state, view, clock and item lookups.
struct Layout : StateFixture {
    Layout()
    {
        // A registered line so the shell, not the sign-in screen, shows.
        state->line()->setRegistered(true);
        // The call placer replaces real dialling. Each placed call is recorded as the number
        // field's text at that moment, prefixed with "video " for video calls, so tests can
        // compare strings.
        state->dialling()->setCallPlacer([this](bool video) { calls << (video ? "video " : "") + state->dialling()->number()->text(); });
    }
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        // The click lands at the item's centre, mapped into scene coordinates, so it hits the item
        // wherever the layout put it.
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at);
        // The fake clock moves 100 ms after each click, so anything the click set going on that
        // clock runs before the next step.
        clock->advance(100ms);
    }
    QStringList calls;
    testing::FakeCall callObject;
};

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // A second round of event processing handles work posted during the first round, such as
        // deferred deletions, before the next test builds its fixture.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void keysAndKeyboard()
    {
        Layout l;
        l.show(440, 700);
        QVERIFY(l.item(QStringLiteral("keypadTab")));
        l.click(l.item(QStringLiteral("key0")));
        l.click(l.item(QStringLiteral("key5")));
        // Clicking key0 then key5 gives "05". Delete then removes the last character, leaving "0".
        QCOMPARE(l.state->dialling()->number()->text(), QStringLiteral("05"));
        l.click(l.byAccessibleName(QStringLiteral("Delete")));
        QCOMPARE(l.state->dialling()->number()->text(), QStringLiteral("0"));
        QVERIFY(l.item(QStringLiteral("addToContacts")));

        // Letters typed on the keyboard go in as typed; Enter calls.
        QQuickItem *field = l.item(QStringLiteral("numberField"));
        l.click(field);
        QVERIFY(field->hasActiveFocus());
        // The loop runs over the literal's seven characters and sends each as one key click. They
        // are appended to the existing "0", which gives "0800 ab+".
        for (const char c : QByteArrayLiteral("800 ab+"))
            QTest::keyClick(l.view.get(), c);
        QCOMPARE(l.state->dialling()->number()->text(), QStringLiteral("0800 ab+"));
        QTest::keyClick(l.view.get(), Qt::Key_Return);
        // Enter places a voice call with the whole text, letters, spaces and "+" included.
        QCOMPARE(l.calls, QStringList{"0800 ab+"});
        l.click(l.byAccessibleName(QStringLiteral("Video call - between app users")));
        QCOMPARE(l.calls.last(), QStringLiteral("video 0800 ab+"));
    }

    void navigation()
    {
        Layout l;
        l.show(440, 700);
        // Each click selects a tab different from the one before, and navItemN selects tab N.
        for (int tab : {2, 5, 0}) {
            l.click(l.item(QStringLiteral("navItem%1").arg(tab)));
            QCOMPARE(l.state->navigation()->tab(), tab);
        }
        // A registered line with a blank user name shows its status text.
        l.state->line()->user()->setText(QStringLiteral("  "));
        QCOMPARE(l.item(QStringLiteral("lineChipText"))->property("text").toString(), l.state->line()->status());
        l.state->line()->user()->setText(QStringLiteral(" 204 "));
        QCOMPARE(l.item(QStringLiteral("lineChipText"))->property("text").toString(), QStringLiteral("Line 204"));
    }

    // The status bar's business name and mark follow the brand; a logo that
    // does not decode falls back to the built-in mark.
    void businessMark_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QByteArray>("logo");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<bool>("showsLogo");

        // An 8 by 4 red PNG is written into memory to serve as a logo that does decode.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage image(8, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(&buffer, "PNG");

        // The name column is a QVariant, so an invalid variant can stand for no name at all, apart
        // from a blank one. Both fall back to "Tellwick".
        QTest::newRow("no brand") << QVariant() << QByteArray() << false << "Tellwick" << false;
        QTest::newRow("blank name") << QVariant(QStringLiteral("   ")) << QByteArray() << false << "Tellwick" << false;
        QTest::newRow("name trimmed, logo") << QVariant(QStringLiteral(" Acme Dental ")) << png << false
                                            << "Acme Dental" << true;
        QTest::newRow("logo in dark mode") << QVariant(QStringLiteral("Acme")) << png << true << "Acme" << true;
        QTest::newRow("logo that does not decode") << QVariant(QStringLiteral("Acme")) << QByteArray("not an image")
                                                   << false << "Acme" << false;
    }

    void businessMark()
    {
        QFETCH(QVariant, name);
        QFETCH(QByteArray, logo);
        QFETCH(bool, dark);
        QFETCH(QString, shownName);
        QFETCH(bool, showsLogo);
        Layout l;
        // The theme change is awaited before the brand is set and the screen shown, so the first
        // layout already uses it.
        QCoro::waitFor(l.state->look()->setTheme(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        LineSettings *brand = l.state->lineSettings();
        // An invalid name variant becomes nullopt, and so does an empty logo byte array.
        brand->setBrandName(name.isValid() ? std::optional<QString>(name.toString()) : std::nullopt);
        brand->setBrandLogo(logo.isEmpty() ? std::nullopt : std::optional<QByteArray>(logo));
        l.show(440, 700);

        QCOMPARE(l.item(QStringLiteral("businessName"))->property("text").toString(), shownName);
        QCOMPARE(l.item(QStringLiteral("brandLogo")) != nullptr, showsLogo);
        QCOMPARE(l.item(QStringLiteral("builtInMark")) != nullptr, !showsLogo);
        if (showsLogo) {
            const QColor fill = l.item(QStringLiteral("brandLogo"))->property("color").value<QColor>();
            // The logo item is filled white in dark mode and transparent in light mode.
            QCOMPARE(fill, dark ? QColor(Qt::white) : QColor(Qt::transparent));
        }
    }

    void keySizeFollowsTheWindow_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<qreal>("keySize");
        // Across these rows each extra 100 of window height adds 8 to the key width: 600 gives 60,
        // 700 gives 68, 800 gives 76.
        QTest::newRow("600") << 600 << 60.0;
        QTest::newRow("700") << 700 << 68.0;
        QTest::newRow("800") << 800 << 76.0;
    }

    void keySizeFollowsTheWindow()
    {
        QFETCH(int, height);
        QFETCH(qreal, keySize);
        Layout l;
        l.show(440, height);
        QCOMPARE(l.item(QStringLiteral("key5"))->width(), keySize);
    }

    void resizeKeepsTabAndCall()
    {
        Layout l;
        l.show(899, 700);
        l.state->navigation()->selectTab(Navigation::Recents);
        // These sizes cross the wide layout's threshold both ways. 900 x 520 and 1280 x 720 are
        // wide; 899 x 520, 900 x 519, 440 x 700 and 600 x 500 are narrow.
        const QList<QSize> sizes{{900, 520}, {899, 520}, {900, 519}, {1280, 720}, {440, 700}, {900, 520}, {600, 500}};
        for (const QSize &size : sizes) {
            l.view->resize(size);
            // QTRY_COMPARE waits until the resize has reached the root item before the tab is
            // checked.
            QTRY_COMPARE(l.view->rootObject()->width(), qreal(size.width()));
            QCOMPARE(l.state->navigation()->tab(), int(Navigation::Recents));
        }
        QVERIFY(l.item(QStringLiteral("recentsTab")));

        // The second pass repeats the resizes with a confirmed call and the in-call keypad open,
        // checking that both survive every layout switch.
        l.state->call()->setCall(&l.callObject, CallState::Confirmed);
        l.state->controls()->setInCallKeypad(true);
        for (const QSize &size : sizes) {
            l.view->resize(size);
            QTRY_COMPARE(l.view->rootObject()->width(), qreal(size.width()));
            // The state's own useDesktopLayout decides for each size whether the side menu must be
            // present.
            const bool wide = l.state->useDesktopLayout(size.width(), size.height());
            // Both layouts show the call: alone in the narrow one, beside the
            // side menu in the wide one.
            QTRY_VERIFY(l.item(QStringLiteral("callScreen")));
            QCOMPARE(l.item(QStringLiteral("sideMenu")) != nullptr, wide);
            QCOMPARE(l.state->screen(), DialerPageState::Screen::Call);
            QVERIFY(l.state->controls()->inCallKeypad());
        }
        // The last size, 600 x 500, is narrow, and the in-call keypad is still showing there.
        QVERIFY(l.item(QStringLiteral("inCallKeypad")));
        QCOMPARE(l.state->navigation()->tab(), int(Navigation::Recents));
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
