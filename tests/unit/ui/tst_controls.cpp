// The small controls: the press button's minimum pressed look on the injected
// clock, its looks and its hit box, the business mark's strokes, the key sizes
// and labels of the dial pad, and the count badge's text.

#include "ui/badges.h"
#include "core/scheduler.h"
#include "shell/qmlmodules.h"
#include "ui/brandbars.h"
#include "keypad/keypadmetrics.h"
#include "shell/navigation.h"
#include "ui/palette.h"
#include "ui/pressfeedback.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace tellwick;
using namespace std::chrono_literals;

namespace {

// A manual scheduler fixed at one moment: time moves only through advance(), so the press timings
// do not depend on the real clock.
std::unique_ptr<Scheduler> newClock()
{
    return Scheduler::manual(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
}

// A PressButton in an offscreen window, with a counter for its action.
struct ButtonFixture {
    // withAction decides whether the button gets an action; without one the tests treat it as
    // disabled, dimmed to 0.45 and ignoring presses.
    explicit ButtonFixture(bool withAction)
    {
        registerQmlModules();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // Normal and pressed fill and edge get distinct colours so the tests can tell which look
        // is showing; the button is 60 units square.
        component.setData(QByteArray(R"(
            import QtQuick
            import Tellwick.Ui
            PressButton {
                property int taps: 0
                size: 60
                colour: "#ffffff"
                pressedColour: "#00ff00"
                edge: "#0000ff"
                pressedEdge: "#ff0000"
                tooltip: "Dial"
                Text { objectName: "label"; text: "5" }
            })"),
                          QUrl());
        // The unique_ptr takes the object create() returns; on a QML error the run stops with the
        // component's message.
        button.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!button)
            qFatal("%s", qPrintable(component.errorString()));
        // The manual clock is injected so the button's delayed release follows clock->advance()
        // rather than real time.
        button->setProperty("clock", QVariant::fromValue<QObject *>(clock.get()));
        if (withAction) {
            // The outer function captures the button as b and returns the action: a closure that
            // adds one to b's taps each time it runs.
            QJSValue fn = engine.evaluate(QStringLiteral("(function (b) { return function () { b.taps++ } })"));
            button->setProperty("action", QVariant::fromValue(fn.call({engine.newQObject(button.get())})));
            // Passing the button to JavaScript through newQObject could let the engine claim it;
            // C++ ownership leaves it owned by the unique_ptr alone.
            QQmlEngine::setObjectOwnership(button.get(), QQmlEngine::CppOwnership);
        }
        // With the button at 20,20 and 60 wide, its centre is 50,50 of the 100 by 100 window, the
        // point the tests click.
        window.resize(100, 100);
        button->setParentItem(window.contentItem());
        button->setPosition({20, 20});
        window.show();
        // Waiting for exposure lets the mouse events that follow reach the items.
        QTest::qWaitForWindowExposed(&window);
    }
    // The button goes in the destructor body, before any member is destroyed, while its engine and
    // window still exist.
    ~ButtonFixture() { button.reset(); }

    bool pressed() const { return button->property("pressed").toBool(); }
    QQuickItem *child(const char *name) const { return button->findChild<QQuickItem *>(QLatin1String(name)); }
    QColor fill() const { return child("pressFill")->property("color").value<QColor>(); }
    // True when any item inside the button shows the pointing hand, whichever child carries it.
    bool showsClickCursor() const
    {
        const QList<QQuickItem *> items = button->findChildren<QQuickItem *>();
        return std::any_of(items.begin(), items.end(),
                           [](QQuickItem *i) { return i->cursor().shape() == Qt::PointingHandCursor; });
    }

    // clock is declared first, so it already exists when the constructor body hands it to the
    // button.
    std::unique_ptr<Scheduler> clock = newClock();
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> button;
};

} // namespace

class TestControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // heldMs is how long the pointer stays down; releasedAfterMs is when the pressed look must
    // end, counted from the press: 90 ms, or the hold itself when longer.
    void pressedLookLasts_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<int>("releasedAfterMs"); // from the press

        QTest::newRow("20 ms click") << 20 << 90;
        QTest::newRow("0 ms click") << 0 << 90;
        QTest::newRow("89 ms") << 89 << 90;
        QTest::newRow("exactly 90 ms") << 90 << 90;
        QTest::newRow("held 300 ms") << 300 << 300;
    }

    void pressedLookLasts()
    {
        QFETCH(int, heldMs);
        QFETCH(int, releasedAfterMs);
        auto clock = newClock();
        // Advancing before the press shows the minimum is counted from the press time, not from
        // the clock's start.
        clock->advance(1000ms); // the last press is not the creation time
        PressFeedback f;
        f.setClock(clock.get());
        QSignalSpy changes(&f, &PressFeedback::pressedChanged);

        f.down();
        QVERIFY(f.pressed());
        clock->advance(std::chrono::milliseconds(heldMs));
        f.up();
        // For a 20 ms click rest is 70: still pressed 69 ms after the release, released at 70,
        // which is 90 ms after the press. At 90 ms or more rest is not positive and the release
        // takes effect at once.
        const int rest = releasedAfterMs - heldMs;
        if (rest > 0) {
            QVERIFY(f.pressed());
            clock->advance(std::chrono::milliseconds(rest - 1));
            QVERIFY(f.pressed());
            clock->advance(1ms);
        }
        QVERIFY(!f.pressed());
        // Exactly two changes, on at the press and off at the end, with no flicker between.
        QCOMPARE(changes.count(), 2);
    }

    // Press at 0, release at 20 (so the look would end at 90), press again at 70. At 100 the first
    // release's deadline has passed yet the second press must still show; it ends only at its own
    // release, 230 ms after it began.
    void pressAgainBeforeTheDelayedRelease()
    {
        auto clock = newClock();
        PressFeedback f;
        f.setClock(clock.get());
        f.down();
        clock->advance(20ms);
        f.up();
        clock->advance(50ms);
        f.down(); // a second press while the first is still showing
        clock->advance(30ms);
        QVERIFY2(f.pressed(), "the first release must not end the second press");
        clock->advance(200ms);
        QVERIFY(f.pressed());
        f.up();
        QVERIFY(!f.pressed());
    }

    void cancelAndDisable()
    {
        auto clock = newClock();
        PressFeedback f;
        f.setClock(clock.get());
        f.down();
        // Cancelling skips the 90 ms minimum.
        f.cancel();
        QVERIFY2(!f.pressed(), "a cancelled pointer releases at once");

        // Once disabled, down and up neither show the look nor emit a change.
        f.setEnabled(false);
        QSignalSpy changes(&f, &PressFeedback::pressedChanged);
        f.down();
        f.up();
        QVERIFY(!f.pressed());
        QCOMPARE(changes.count(), 0);
    }

    void buttonClickShowsPressedLookOnTheClock()
    {
        ButtonFixture b(true);
        QQuickItem *circle = b.child("pressCircle");
        const QPoint centre(50, 50);
        QTest::mousePress(&b.window, Qt::LeftButton, {}, centre);
        QVERIFY(b.pressed());
        // QTRY_COMPARE waits, as the one-unit drop may be applied after the press event returns.
        QTRY_COMPARE(circle->y(), 1.0); // dropped by one unit while pressed
        b.clock->advance(20ms);
        QTest::mouseRelease(&b.window, Qt::LeftButton, {}, centre);
        // The action runs once, at the release.
        QCOMPARE(b.button->property("taps").toInt(), 1);
        QVERIFY2(b.pressed(), "a 20 ms click keeps its pressed look");
        // 20 + 70 makes 90 ms from the press, the end of the minimum look.
        b.clock->advance(70ms);
        QVERIFY(!b.pressed());
        QTRY_COMPARE(circle->y(), 0.0);
    }

    void squareBoxTakesTheHit()
    {
        ButtonFixture b(true);
        // The corner of the 60-unit square lies outside the circle.
        QTest::mouseClick(&b.window, Qt::LeftButton, {}, QPoint(21, 21));
        QCOMPARE(b.button->property("taps").toInt(), 1);
    }

    void disabledButton()
    {
        ButtonFixture b(false);
        // Built without an action, so the content is dimmed and the press does not register.
        QCOMPARE(b.child("pressContent")->opacity(), 0.45);
        QTest::mousePress(&b.window, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(!b.pressed());
        QTest::mouseRelease(&b.window, Qt::LeftButton, {}, QPoint(50, 50));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b.button.get());
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Dial")); // the tooltip when no label
        QVERIFY(!b.showsClickCursor());
    }

    void enabledButtonLooks()
    {
        ButtonFixture b(true);
        QCOMPARE(b.child("pressContent")->opacity(), 1.0);
        QVERIFY(b.showsClickCursor());
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b.button.get());
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(b.fill(), QColor("#ffffff"));
        QTest::mousePress(&b.window, Qt::LeftButton, {}, QPoint(50, 50));
        // While pressed the border takes pressedEdge; once 90 ms have passed since the press it is
        // back to edge.
        QCOMPARE(b.button->property("borderColour").value<QColor>(), QColor("#ff0000"));
        QTest::mouseRelease(&b.window, Qt::LeftButton, {}, QPoint(50, 50));
        b.clock->advance(90ms);
        QCOMPARE(b.button->property("borderColour").value<QColor>(), QColor("#0000ff"));
    }

    void brandBarsStroke_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("stroke");
        QTest::addColumn<QLineF>("middleBar");

        // a = 0.72 w / 24, d = 0.14 w; the middle bar runs at x = 12 a + d.
        QTest::newRow("28") << 28.0 << 1.68 << QLineF(14.0, 3.13 * 0.84 + 3.92, 14.0, 20.9 * 0.84 + 3.92);
        // For 32: a = 0.96 and d = 4.48, so x = 11.52 + 4.48 = 16. In both rows the stroke is 0.06
        // of the size (1.68 of 28, 1.92 of 32).
        QTest::newRow("32") << 32.0 << 1.92 << QLineF(16.0, 3.13 * 0.96 + 4.48, 16.0, 20.9 * 0.96 + 4.48);
    }

    void brandBarsStroke()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, stroke);
        QFETCH(QLineF, middleBar);
        // qFuzzyCompare is used as every expected value is built from fractional factors of the
        // size.
        QVERIFY(qFuzzyCompare(BrandBars::strokeWidth(size), stroke));
        const QList<QLineF> bars = BrandBars::bars(size);
        QCOMPARE(bars.size(), 5);
        // bars[2] is the third of five, the middle bar, vertical at half the size.
        QVERIFY(qFuzzyCompare(bars[2].x1(), middleBar.x1()));
        QVERIFY(qFuzzyCompare(bars[2].y1(), middleBar.y1()));
        QVERIFY(qFuzzyCompare(bars[2].y2(), middleBar.y2()));
        // Each bar must stay inside the band from 0.14 to 0.86 of the size, the margin d on each
        // side.
        for (const QLineF &bar : bars) {
            // Inside the middle 72 %.
            QVERIFY(bar.x1() >= 0.14 * size && bar.x1() <= 0.86 * size);
            QVERIFY(bar.y1() >= 0.14 * size && bar.y2() <= 0.86 * size);
        }
    }

    // The rows sit on both sides of each step: below 640 keys are 60 with no letters, from 640
    // they are 68 with letters, from 740 they are 76 with larger letters and a wider row gap.
    void keySizeByWindowHeight_data()
    {
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("keySize");
        QTest::addColumn<bool>("letters");
        QTest::addColumn<qreal>("letterSize");
        QTest::addColumn<qreal>("rowGap");

        QTest::newRow("520") << 520.0 << 60.0 << false << 9.5 << 10.0;
        QTest::newRow("639") << 639.0 << 60.0 << false << 9.5 << 10.0;
        QTest::newRow("640") << 640.0 << 68.0 << true << 9.5 << 10.0;
        QTest::newRow("739") << 739.0 << 68.0 << true << 9.5 << 10.0;
        QTest::newRow("740") << 740.0 << 76.0 << true << 10.0 << 14.0;
        QTest::newRow("1200") << 1200.0 << 76.0 << true << 10.0 << 14.0;
    }

    void keySizeByWindowHeight()
    {
        QFETCH(qreal, height);
        QFETCH(qreal, keySize);
        QFETCH(bool, letters);
        QFETCH(qreal, letterSize);
        QFETCH(qreal, rowGap);
        const qreal size = KeypadMetrics::keySize(height);
        QCOMPARE(size, keySize);
        QCOMPARE(KeypadMetrics::showsLetters(size), letters);
        // letterSize is only checked for sizes that show letters.
        if (letters)
            QCOMPARE(KeypadMetrics::letterSize(size), letterSize);
        QCOMPARE(KeypadMetrics::rowGap(size), rowGap);
    }

    // The wide layout's keypad pane sizes its keys from its own height.
    void paneKeySize_data()
    {
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("keySize");
        // The pane steps at 700: 699 gives 64 and 700 gives 72.
        QTest::newRow("699") << 699.0 << 64.0;
        QTest::newRow("700") << 700.0 << 72.0;
        QTest::newRow("520") << 520.0 << 64.0;
    }
    void paneKeySize()
    {
        QFETCH(qreal, height);
        // QTEST compares straight against the row's keySize column.
        QTEST(KeypadMetrics::paneKeySize(height), "keySize");
    }

    void inCallKeySize()
    {
        // The in-call pad's keys of 62 show digits alone, 10 apart.
        QVERIFY(!KeypadMetrics::showsLetters(62));
        QCOMPARE(KeypadMetrics::rowGap(62), 10.0);
        // 2 × 0.18 × 62 = 22.32, so each of the three columns is 84.32 wide and the pad 252.96.
        QCOMPARE(KeypadMetrics::padWidth(62), 3 * (62 + 2 * 0.18 * 62));
    }

    void keyLetters_data()
    {
        QTest::addColumn<QString>("digit");
        QTest::addColumn<QString>("letters");
        QTest::newRow("2") << "2" << "ABC";
        QTest::newRow("7") << "7" << "PQRS";
        QTest::newRow("9") << "9" << "WXYZ";
        QTest::newRow("0 shows +") << "0" << "+";
        // 1, * and # get a single space rather than an empty string.
        QTest::newRow("1 keeps the line") << "1" << " ";
        QTest::newRow("*") << "*" << " ";
        QTest::newRow("#") << "#" << " ";
    }

    void keyLetters()
    {
        QFETCH(QString, digit);
        QFETCH(QString, letters);
        QCOMPARE(KeypadMetrics::lettersFor(digit), letters);
    }

    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        // From 100 on the count is capped and shown as 99+.
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("4000") << 4000 << "99+";
    }

    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(Badges::text(count), text);
    }

    void compositeOver_data()
    {
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        QTest::addColumn<QColor>("result");
        // The pressed key of the light blue accent: tint2 (0.18) over white.
        QTest::newRow("tint over white") << QColor::fromRgba(0x2E2563EB) << QColor(Qt::white) << QColor(0xD8, 0xE3, 0xFB);
        QTest::newRow("opaque top wins") << QColor(Qt::red) << QColor(Qt::blue) << QColor(Qt::red);
        // A fully transparent top leaves the bottom unchanged.
        QTest::newRow("clear top keeps bottom") << QColor(0, 0, 0, 0) << QColor(0x19, 0x21, 0x2B) << QColor(0x19, 0x21, 0x2B);
    }

    void compositeOver()
    {
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        QFETCH(QColor, result);
        QCOMPARE(palette::over(top, bottom), result);
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
