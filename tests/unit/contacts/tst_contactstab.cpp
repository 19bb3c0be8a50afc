// The Contacts tab in a window, driven like a user would: adding, editing
// and deleting from the keyboard alone (Tab order, Enter, Space, Escape,
// the arrows), what assistive tools hear, "Add to contacts" from the keypad,
// and the list alone for the wide layout.

#include "statefixture.h"

#include "contacts/phonebook.h"
#include "keypad/dialling.h"
#include "line/lineconnection.h"
#include "shell/navigation.h"

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

struct ContactsScreen : StateFixture {
    explicit ContactsScreen(const QStringList &entries = {})
    {
        state->line()->setRegistered(true);
        state->dialling()->setCallPlacer([this](bool) { calls << state->dialling()->number()->text(); });
        for (const QString &entry : entries) {
            book()->openContactEditor();
            book()->contactName()->setText(entry.section(QLatin1Char(' '), 0, 0));
            book()->contactNumber()->setText(entry.section(QLatin1Char(' '), 1));
            book()->saveContact();
        }
        state->navigation()->selectTab(Navigation::Contacts);
    }
    PhoneBook *book() const { return state->phoneBook(); }
    // Lays the scene out as the next frame would: a list view makes the
    // tiles of new rows.
    void frame() { (void)view->grabWindow(); }
    void key(int k, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(view.get(), Qt::Key(k), modifiers); }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
    }
    QString focused() const
    {
        QQuickItem *item = view->activeFocusItem();
        QAccessibleInterface *a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return a ? a->text(QAccessible::Name) : QString();
    }
    QStringList entries() const
    {
        QStringList out;
        for (const Contact &c : book()->contacts())
            out << c.name + QLatin1Char(' ') + c.number;
        return out;
    }
    QStringList calls;
};

} // namespace

class TestContactsTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // From an empty phone book to a first contact, keyboard only; the focus
    // comes back to "Add contact".
    void addFromTheKeyboard()
    {
        ContactsScreen s;
        s.show(440, 700);
        QVERIFY(s.byAccessibleName(QStringLiteral("No contacts yet")));
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("Add contact"));
        s.key(Qt::Key_Return);
        QVERIFY(s.item(QStringLiteral("contactEditor")));
        QVERIFY(s.byAccessibleName(QStringLiteral("New contact")));
        QVERIFY(!s.item(QStringLiteral("deleteContact")));
        QCOMPARE(s.focused(), QStringLiteral("Name"));
        s.type(QStringLiteral("Ada"));
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("Number"));
        s.type(QStringLiteral("087 123"));
        s.key(Qt::Key_Return);
        QVERIFY(!s.item(QStringLiteral("contactEditor")));
        QCOMPARE(s.entries(), QStringList{"Ada 087 123"});
        QCOMPARE(s.focused(), QStringLiteral("Add contact"));

        // The tile and its call button follow.
        s.frame();
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("Ada, 087 123"));
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("Call Ada"));
        s.key(Qt::Key_Space);
        QCOMPARE(s.calls, QStringList{"087 123"});
    }

    // The empty view's own button opens the editor too; Escape goes back
    // without saving.
    void emptyViewButtonAndEscape()
    {
        ContactsScreen s;
        s.show(440, 700);
        QQuickItem *add = s.item(QStringLiteral("addFirstContact"));
        QVERIFY(add);
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, add->mapToScene(QPointF(20, 20)).toPoint());
        QCOMPARE(s.focused(), QStringLiteral("Name"));
        s.type(QStringLiteral("Unsaved"));
        s.key(Qt::Key_Escape);
        QVERIFY(!s.item(QStringLiteral("contactEditor")));
        QVERIFY(s.entries().isEmpty());
        QCOMPARE(s.focused(), QStringLiteral("Add contact"));
    }

    // Editing from the keyboard: Up and Down between tiles, the editor's Tab
    // order, the two-press delete that reopening resets.
    void editAndDeleteFromTheKeyboard()
    {
        ContactsScreen s({QStringLiteral("bob 1002"), QStringLiteral("Alice 1001"), QStringLiteral("Carol 1003")});
        s.show(440, 700);
        s.key(Qt::Key_Tab);
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("Alice, 1001"));
        s.key(Qt::Key_Down);
        QCOMPARE(s.focused(), QStringLiteral("bob, 1002"));
        s.key(Qt::Key_Return);
        QVERIFY(s.byAccessibleName(QStringLiteral("Edit contact")));
        QStringList order{s.focused()};
        for (int i = 0; i < 3; ++i) {
            s.key(Qt::Key_Tab);
            order << s.focused();
        }
        QCOMPARE(order, (QStringList{"Name", "Number", "Save", "Delete contact"}));
        s.key(Qt::Key_Space);
        QCOMPARE(s.focused(), QStringLiteral("Tap again to delete"));
        s.key(Qt::Key_Escape);
        QCOMPARE(s.entries().size(), 3);
        QCOMPARE(s.focused(), QStringLiteral("Add contact"));

        s.key(Qt::Key_Tab);
        s.key(Qt::Key_Down);
        s.key(Qt::Key_Return);
        for (int i = 0; i < 3; ++i)
            s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("Delete contact"));
        s.key(Qt::Key_Space);
        s.key(Qt::Key_Space);
        QCOMPARE(s.entries(), (QStringList{"Alice 1001", "Carol 1003"}));
        QVERIFY(!s.item(QStringLiteral("contactEditor")));

        // Back, before the fields, closes too.
        s.key(Qt::Key_Tab);
        s.key(Qt::Key_Return);
        s.key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(s.focused(), QStringLiteral("Back"));
        s.key(Qt::Key_Return);
        QVERIFY(!s.book()->editorOpen());
    }

    // "Add to contacts" under a number on the keypad opens the editor on
    // the Contacts tab with the number and no name.
    void addToContactsFromTheKeypad()
    {
        ContactsScreen s;
        s.state->navigation()->selectTab(Navigation::Keypad);
        s.state->dialling()->number()->setText(QStringLiteral("0871234567"));
        s.show(440, 700);
        QQuickItem *add = s.item(QStringLiteral("addToContacts"));
        QVERIFY(add);
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, add->mapToScene(QPointF(20, 8)).toPoint());
        QVERIFY(s.item(QStringLiteral("contactsTab")));
        QVERIFY(s.byAccessibleName(QStringLiteral("New contact")));
        QCOMPARE(s.item(QStringLiteral("contactNumberField"))->findChild<QQuickItem *>(QStringLiteral("input"))
                     ->property("text").toString(),
                 QStringLiteral("0871234567"));
        QCOMPARE(s.item(QStringLiteral("contactNameField"))->findChild<QQuickItem *>(QStringLiteral("input"))
                     ->property("text").toString(),
                 QString());
    }

    // The wide layout keeps the list while the editor is open elsewhere;
    // the tile being edited is marked.
    void listOnly()
    {
        ContactsScreen s({QStringLiteral("Alice 1001"), QStringLiteral("bob 1002")});
        loadPackagedFonts();
        s.view = std::make_unique<QQuickView>();
        s.view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        s.view->setResizeMode(QQuickView::SizeRootObjectToView);
        s.view->setInitialProperties({{QStringLiteral("state"), QVariant::fromValue(s.state.get())},
                                      {QStringLiteral("listOnly"), true}});
        s.view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tellwick/Contacts/ContactsTab.qml")));
        QVERIFY2(s.view->errors().isEmpty(), qPrintable(s.view->errors().value(0).toString()));
        s.view->resize(340, 600);
        s.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));

        QQuickItem *bob = s.byAccessibleName(QStringLiteral("bob, 1002"));
        QVERIFY(bob);
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, bob->mapToScene(QPointF(100, 20)).toPoint());
        QCOMPARE(s.book()->editIndexValue(), 1);
        QVERIFY(!s.item(QStringLiteral("contactEditor")));
        QVERIFY(s.byAccessibleName(QStringLiteral("Alice, 1001")));
        QCOMPARE(bob->property("editing").toBool(), true);
    }
};

QTEST_MAIN(TestContactsTab)
#include "tst_contactstab.moc"
