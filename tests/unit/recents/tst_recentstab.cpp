// The recents screens in a window, driven like a user would: the narrow tab
// from the keyboard alone (Tab order, Enter, the arrows, the context-menu
// key, Escape), what assistive tools hear, the call's menu and sheet, the
// clear-all confirmation; and the wide layout's column with its filter and
// its hover call button.

#include "callrecords.h"
#include "statefixture.h"

#include "contacts/phonebook.h"
#include "keypad/dialling.h"
#include "line/lineconnection.h"
#include "recents/callhistory.h"
#include "recents/recents.h"
#include "records/activitylog.h"
#include "shell/navigation.h"

#include <QClipboard>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

CallRecord call(const QString &number, const QString &name, bool incoming, bool answered, qint64 seconds,
                QDateTime at)
{
    return callRecord(number, name, incoming, answered, seconds, at);
}

// Three calls at 10:00 on 16 December 2026, newest first: 1003 (outgoing,
// 1:05, 09:05), a withheld number (in, 0:05, 08:00) and Ada Lovelace, a
// contact (missed, yesterday 23:58). The Recents tab shows without having
// been selected, so the missed call still counts on the badge.
struct RecentsScreen : StateFixture {
    RecentsScreen()
    {
        state->line()->setRegistered(true);
        state->dialling()->setCallPlacer([this](bool) { calls << state->dialling()->number()->text(); });
        const QDate today(2026, 12, 16);
        state->phoneBook()->addContactFor(QStringLiteral("087 123 4567"));
        state->phoneBook()->contactName()->setText(QStringLiteral("Ada Lovelace"));
        state->phoneBook()->saveContact();
        state->history()->addRecord(call(QStringLiteral("0871234567"), {}, true, false, 0,
                                         QDateTime(today.addDays(-1), QTime(23, 58))));
        state->history()->addRecord(call({}, {}, true, true, 5, QDateTime(today, QTime(8, 0))));
        state->history()->addRecord(call(QStringLiteral("1003"), {}, false, true, 65, QDateTime(today, QTime(9, 5))));
        state->navigation()->setTab(Navigation::Recents);
    }

    // Lays the scene out as the next frames would: positioners place new
    // rows and list views apply their model's changes, then what depends on
    // the new sizes (a sheet's place at the bottom) follows.
    void frame()
    {
        (void)view->grabWindow();
        (void)view->grabWindow();
    }
    void key(int k, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(view.get(), Qt::Key(k), modifiers);
    }
    // What assistive tools call the control with the keyboard focus.
    QString focused() const
    {
        QQuickItem *item = view->activeFocusItem();
        QAccessibleInterface *a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return a ? a->text(QAccessible::Name) : QString();
    }
    QStringList numbers() const
    {
        QStringList out;
        for (const CallRecord &r : state->history()->history())
            out << r.number;
        return out;
    }
    // Whether the dialog or pop-up of this name is open.
    bool isOpen(const QString &name) const
    {
        auto *popup = view->rootObject()->findChild<QObject *>(name);
        return popup && popup->property("visible").toBool();
    }

    QStringList calls;
};

} // namespace

class TestRecentsTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Every control says what it is for.
    void accessibleNames()
    {
        RecentsScreen s;
        s.show(440, 700);
        for (const char *name : {"Clear all calls", "1003, 09:05, 1:05", "Call back 1003", "Withheld number, 08:00, 0:05",
                                 "Number withheld", "Ada Lovelace, Yesterday 23:58, Missed", "Call back Ada Lovelace"})
            QVERIFY2(s.byAccessibleName(QLatin1String(name)), name);
        // The withheld call's button is there, and disabled.
        QVERIFY(!s.byAccessibleName(QStringLiteral("Number withheld"))->isEnabled());
    }

    // Tab reaches "Clear", then each tile and its call button (not the
    // withheld call's); the arrows move between tiles; Enter puts the
    // number on the keypad.
    void keyboardWalk()
    {
        RecentsScreen s;
        s.show(440, 700);
        QStringList order;
        for (int i = 0; i < 5; ++i) {
            s.key(Qt::Key_Tab);
            order << s.focused();
        }
        QCOMPARE(order, (QStringList{"Clear all calls", "1003, 09:05, 1:05", "Call back 1003",
                                     "Withheld number, 08:00, 0:05", "Ada Lovelace, Yesterday 23:58, Missed"}));
        s.key(Qt::Key_Down); // stays on the last tile
        QCOMPARE(s.focused(), QStringLiteral("Ada Lovelace, Yesterday 23:58, Missed"));
        s.key(Qt::Key_Up);
        QCOMPARE(s.focused(), QStringLiteral("Withheld number, 08:00, 0:05"));
        s.key(Qt::Key_Return); // a withheld number has nothing to put on the keypad
        QCOMPARE(s.state->navigation()->tab(), int(Navigation::Recents));
        s.key(Qt::Key_Up);
        s.key(Qt::Key_Up); // stays on the first tile
        QCOMPARE(s.focused(), QStringLiteral("1003, 09:05, 1:05"));
        s.key(Qt::Key_Enter);
        QCOMPARE(s.state->navigation()->tab(), int(Navigation::Keypad));
        QCOMPARE(s.state->dialling()->number()->text(), QStringLiteral("1003"));
        QVERIFY(s.calls.isEmpty());
    }

    void callButtonFromTheKeyboard()
    {
        RecentsScreen s;
        s.show(440, 700);
        for (int i = 0; i < 3; ++i)
            s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("Call back 1003"));
        s.key(Qt::Key_Space);
        QCOMPARE(s.calls, QStringList{"1003"});
        QCOMPARE(s.state->navigation()->tab(), int(Navigation::Keypad));
    }

    // The context-menu key opens the call's actions with the focus on the
    // first; the arrows go round; Escape closes without a choice and gives
    // the focus back; Enter carries out the focused action.
    void contextMenuKey_data()
    {
        QTest::addColumn<int>("tabs");          // Tab presses to the tile
        QTest::addColumn<QStringList>("menu");  // the rows, from the first one down (wrapping)
        QTest::addColumn<int>("downs");         // Down presses before Enter
        QTest::addColumn<QStringList>("left");  // the history's numbers afterwards
        QTest::addColumn<QString>("clipboard");

        QTest::newRow("delete a call") << 2 << QStringList{"Copy number", "Put on the keypad", "Delete this call"} << 2
                                       << QStringList{"", "0871234567"} << "";
        QTest::newRow("copy its number") << 2 << QStringList{"Copy number", "Put on the keypad", "Delete this call"}
                                         << 0 << QStringList{"1003", "", "0871234567"} << "1003";
        QTest::newRow("a withheld call can only go") << 4 << QStringList{"Delete this call"} << 0
                                                     << QStringList{"1003", "0871234567"} << "";
    }

    void contextMenuKey()
    {
        QFETCH(int, tabs);
        QFETCH(QStringList, menu);
        QFETCH(int, downs);
        QFETCH(QStringList, left);
        QFETCH(QString, clipboard);
        RecentsScreen s;
        QGuiApplication::clipboard()->clear();
        s.show(440, 700);
        for (int i = 0; i < tabs; ++i)
            s.key(Qt::Key_Tab);
        const QString tile = s.focused();

        s.key(Qt::Key_Menu);
        QVERIFY(s.item(QStringLiteral("action_delete")));
        QStringList rows;
        for (int i = 0; i < menu.size(); ++i) {
            rows << s.focused();
            s.key(Qt::Key_Down);
        }
        QCOMPARE(rows, menu);
        QCOMPARE(s.focused(), menu.first()); // round again
        s.key(Qt::Key_Escape);
        QVERIFY(!s.item(QStringLiteral("action_delete")));
        QCOMPARE(s.focused(), tile);
        QCOMPARE(s.numbers().size(), 3);

        s.key(Qt::Key_F10, Qt::ShiftModifier); // the other context-menu key
        for (int i = 0; i < downs; ++i)
            s.key(Qt::Key_Down);
        s.key(Qt::Key_Return);
        QVERIFY(!s.item(QStringLiteral("action_delete")));
        QCOMPARE(s.numbers(), left);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    // A right click opens the menu where the pointer is; a long press opens
    // the sheet under the call's name, whose rows work with the pointer.
    void menuAtThePointerAndSheet()
    {
        RecentsScreen s;
        s.show(440, 700);
        QQuickItem *tile = s.byAccessibleName(QStringLiteral("Ada Lovelace, Yesterday 23:58, Missed"));
        QVERIFY(tile);
        const QPoint point = tile->mapToScene(QPointF(120, 20)).toPoint();
        QTest::mouseClick(s.view.get(), Qt::RightButton, {}, point);
        s.frame();
        QQuickItem *copy = s.item(QStringLiteral("action_copy"));
        QVERIFY(copy);
        const QPointF menuAt = copy->mapToScene(QPointF(0, 0));
        QVERIFY2(qAbs(menuAt.x() - point.x()) <= 1 && menuAt.y() >= point.y() && menuAt.y() <= point.y() + 8,
                 qPrintable(QStringLiteral("menu at %1,%2").arg(menuAt.x()).arg(menuAt.y())));
        s.key(Qt::Key_Escape);
        QVERIFY(!s.isOpen(QStringLiteral("callActionsMenu")));

        QVERIFY(QMetaObject::invokeMethod(tile, "actionsWanted", Q_ARG(QVariant, QVariant())));
        QVERIFY(s.isOpen(QStringLiteral("callActionsSheet")));
        s.frame();
        QVERIFY(s.byAccessibleName(QStringLiteral("Ada Lovelace")));
        QQuickItem *keypad = s.item(QStringLiteral("action_keypad"));
        QVERIFY(keypad);
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, keypad->mapToScene(QPointF(40, 20)).toPoint());
        QVERIFY(!s.isOpen(QStringLiteral("callActionsSheet")));
        QCOMPARE(s.state->dialling()->number()->text(), QStringLiteral("0871234567"));
        QCOMPARE(s.state->navigation()->tab(), int(Navigation::Keypad));
    }

    // Clearing asks first: Escape, "Cancel" or a click outside keep every
    // call and the badge, and the focus goes back to "Clear"; Enter clears,
    // and the tab says there are none.
    void clearAsksFirst()
    {
        RecentsScreen s;
        s.show(440, 700);
        const QString dialog = QStringLiteral("clearHistoryDialog");
        QCOMPARE(s.state->navigation()->badgeFor(Navigation::Recents), 1);
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("Clear all calls"));

        s.key(Qt::Key_Return);
        QVERIFY(s.isOpen(dialog));
        QVERIFY(s.byAccessibleName(QStringLiteral("Clear all calls?")));
        QVERIFY(s.byAccessibleName(QStringLiteral("Clear")));
        s.key(Qt::Key_Escape);
        QVERIFY(!s.isOpen(dialog));
        QCOMPARE(s.focused(), QStringLiteral("Clear all calls"));

        s.key(Qt::Key_Space);
        QVERIFY(s.isOpen(dialog));
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {},
                          s.byAccessibleName(QStringLiteral("Cancel"))->mapToScene(QPointF(10, 10)).toPoint());
        QVERIFY(!s.isOpen(dialog));

        s.key(Qt::Key_Space);
        QVERIFY(s.isOpen(dialog));
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!s.isOpen(dialog));

        QCOMPARE(s.numbers().size(), 3);
        QCOMPARE(s.state->navigation()->badgeFor(Navigation::Recents), 1);
        QCOMPARE(s.item(QStringLiteral("navBadge2"))->property("count").toInt(), 1);
        QVERIFY(!s.state->log()->text().contains(QStringLiteral("Call history cleared")));

        QCOMPARE(s.focused(), QStringLiteral("Clear all calls"));
        s.key(Qt::Key_Return);
        s.key(Qt::Key_Return);
        QVERIFY(!s.isOpen(dialog));
        QVERIFY(s.numbers().isEmpty());
        QCOMPARE(s.state->navigation()->badgeFor(Navigation::Recents), 0);
        QVERIFY(s.state->log()->text().endsWith(QStringLiteral("Call history cleared")));
        QVERIFY(s.byAccessibleName(QStringLiteral("No calls yet")));
        QVERIFY(!s.item(QStringLiteral("clearHistoryButton")));
    }

    // The wide layout's column on its own: no "Clear" unless asked for, the
    // filter from the pointer and the keyboard, day headings, "No missed
    // calls", and the call button that the pointer brings out.
    void wideColumn()
    {
        RecentsScreen s;
        s.state->history()->clearMissedCount();
        loadPackagedFonts();
        s.view = std::make_unique<QQuickView>();
        s.view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        s.view->setResizeMode(QQuickView::SizeRootObjectToView);
        s.view->setInitialProperties({{QStringLiteral("state"), QVariant::fromValue(s.state.get())}});
        s.view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tellwick/Recents/RecentsColumn.qml")));
        QVERIFY2(s.view->errors().isEmpty(), qPrintable(s.view->errors().value(0).toString()));
        s.view->resize(340, 640);
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));

        QVERIFY(!s.item(QStringLiteral("clearHistoryButton")));
        QVERIFY(s.byAccessibleName(QStringLiteral("TODAY")));
        QVERIFY(s.byAccessibleName(QStringLiteral("YESTERDAY")));
        s.view->rootObject()->setProperty("showClear", true);
        QVERIFY(s.item(QStringLiteral("clearHistoryButton")));

        // Tab: "Clear", "All", "Missed"; Space picks.
        s.key(Qt::Key_Tab);
        s.key(Qt::Key_Tab);
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("Missed"));
        s.key(Qt::Key_Space);
        QVERIFY(s.state->recents()->missedOnly());
        s.frame();
        QVERIFY(!s.byAccessibleName(QStringLiteral("TODAY")));
        QVERIFY(s.byAccessibleName(QStringLiteral("Ada Lovelace, Yesterday 23:58, Missed")));
        s.key(Qt::Key_Left);
        QVERIFY(!s.state->recents()->missedOnly());
        s.frame();

        // The pointer over a tile with a number swaps its clock for a call
        // button; so does the keyboard focus, which Tab takes from the tile
        // to its button.
        QQuickItem *tile = s.byAccessibleName(QStringLiteral("1003, 09:05, 1:05"));
        QVERIFY(tile);
        QQuickItem *callBack = s.byAccessibleName(QStringLiteral("Call back 1003"));
        QVERIFY(callBack);
        QCOMPARE(callBack->opacity(), 0.0);
        QTest::mouseMove(s.view.get(), tile->mapToScene(QPointF(100, 30)).toPoint());
        QCOMPARE(callBack->opacity(), 1.0);
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, callBack->mapToScene(QPointF(17, 17)).toPoint());
        s.clock->advance(100ms);
        QCOMPARE(s.calls, QStringList{"1003"});
        QTest::mouseMove(s.view.get(), QPoint(2, 2));
        QCOMPARE(callBack->opacity(), 0.0);
        tile->forceActiveFocus();
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("Call back 1003"));
        QCOMPARE(callBack->opacity(), 1.0);
        s.key(Qt::Key_Return);
        QCOMPARE(s.calls, (QStringList{"1003", "1003"}));

        // Only answered calls left: the filter hides them all.
        s.state->history()->deleteCall(s.state->history()->history().last());
        s.state->recents()->setMissedOnly(true);
        QVERIFY(s.item(QStringLiteral("noMissedCalls")));
        s.state->history()->clearHistory();
        QVERIFY(!s.item(QStringLiteral("noMissedCalls")));
        QVERIFY(s.item(QStringLiteral("noHistory")));
    }
};

QTEST_MAIN(TestRecentsTab)
#include "tst_recentstab.moc"
