// The phone book's editor: opening it on a new or an existing contact,
// saving (trimmed, named by the number, sorted by name), the two-press
// delete, "Add to contacts" from the keypad, calling a contact, and the list
// the screens show.

#include "mainscreen.h"

#include "contacts/contactsmodel.h"
#include "contacts/phonebook.h"
#include "keypad/dialling.h"
#include "records/recordstore.h"
#include "shell/navigation.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

using Book = QList<Contact>;

// Gives the contact names in phone book order, for comparing against expected lists.
QStringList namesOf(const Book &book)
{
    QStringList out;
    for (const Contact &c : book)
        out << c.name;
    return out;
}

// The main screen state with a phone book of Alice 1001, bob 1002 and
// Carol 1003, saved.
struct Contacts : MainScreen {
    // The contacts are entered unsorted (Carol, Alice, bob) through the same open, fill and save
    // steps a user takes. The resulting book therefore depends on saveContact's sorting.
    Contacts()
    {
        for (const char *entry : {"Carol 1003", "Alice 1001", "bob 1002"}) {
            const QStringList parts = QString::fromLatin1(entry).split(QLatin1Char(' '));
            add(parts[0], parts[1]);
        }
        // Replaces placing a call with recording the keypad text, so callContactAt can be checked
        // without a call. The bool argument is ignored.
        state->dialling()->setCallPlacer([this](bool) { calls << state->dialling()->number()->text(); });
    }
    void add(const QString &name, const QString &number)
    {
        book()->openContactEditor();
        book()->contactName()->setText(name);
        book()->contactNumber()->setText(number);
        book()->saveContact();
    }
    PhoneBook *book() const { return state->phoneBook(); }
    // Reads the saved text under the contacts key synchronously through QCoro::waitFor and decodes
    // it. It returns nullopt when nothing is stored.
    std::optional<Book> stored()
    {
        const auto text = QCoro::waitFor(store.getString(QString::fromLatin1(store_keys::Contacts)));
        return text ? decodeContacts(*text) : std::nullopt;
    }
    QStringList calls;
};

} // namespace

class TestContacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Drains queued events after every test, using two passes so that work posted during the
        // first pass also runs before the next test starts.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // By name in lower case, UTF-16 code unit by code unit; equal names keep
    // their order.
    void sortByName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");

        // Lower-casing makes bob sort between Alice and Carol. With no locale, É lowers to a code
        // unit above 'z', so Émile sorts after Zoe. An empty name sorts first.
        QTest::newRow("case does not count") << QStringList{"bob", "Alice", "Carol"}
                                             << QStringList{"Alice", "bob", "Carol"};
        QTest::newRow("equal in lower case: as they were") << QStringList{"alice", "Alice", "ALICE"}
                                                           << QStringList{"alice", "Alice", "ALICE"};
        QTest::newRow("no locale: accented after z") << QStringList{"Émile", "Zoe", "eve"}
                                                     << QStringList{"eve", "Zoe", "Émile"};
        // U+1D400 is the surrogate pair D835 DC00, which comes before U+FF41
        // by code unit and after it by code point.
        QTest::newRow("code units, not code points")
            << QStringList{QStringLiteral("\uFF21"), QString::fromUcs4(U"\U0001D400")}
            << QStringList{QString::fromUcs4(U"\U0001D400"), QStringLiteral("\uFF21")};
        QTest::newRow("a blank name first") << QStringList{"a", ""} << QStringList{"", "a"};
    }

    void sortByName()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        Book book;
        for (const QString &n : names)
            book.append(Contact{n, QStringLiteral("1")});
        tellwick::sortByName(book);
        QCOMPARE(namesOf(book), sorted);
    }

    void save_data()
    {
        QTest::addColumn<int>("editing"); // -1: a new contact
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("entries"); // "name number", in phone book order

        // A blank name takes the trimmed number as its name. Both fields blank saves nothing.
        // Inner spaces and unusual characters in a number are kept. Renaming Alice (index 0) to
        // Zed moves the entry to the end. Editing an existing contact down to blanks leaves it
        // unchanged rather than deleting it.
        QTest::newRow("only a number: named by it")
            << -1 << "" << " 0871234567 " << QStringList{"0871234567 0871234567", "Alice 1001", "bob 1002", "Carol 1003"};
        QTest::newRow("both blank: nothing saved") << -1 << "  " << " " << QStringList{"Alice 1001", "bob 1002", "Carol 1003"};
        QTest::newRow("trimmed, in its place") << -1 << " Bea " << " +353 1 " << QStringList{"Alice 1001", "Bea +353 1", "bob 1002", "Carol 1003"};
        QTest::newRow("a number kept as typed") << -1 << "Dan" << "(01) 234-x" << QStringList{"Alice 1001", "bob 1002", "Carol 1003", "Dan (01) 234-x"};
        QTest::newRow("renamed: moves to its new place") << 0 << "Zed" << "1001" << QStringList{"bob 1002", "Carol 1003", "Zed 1001"};
        QTest::newRow("edited number, same place") << 1 << "bob" << "2002" << QStringList{"Alice 1001", "bob 2002", "Carol 1003"};
        QTest::newRow("edited to blanks: kept as it was") << 2 << "" << "" << QStringList{"Alice 1001", "bob 1002", "Carol 1003"};
    }

    void save()
    {
        QFETCH(int, editing);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QStringList, entries);
        Contacts c;
        c.book()->openContactEditor(editing);
        c.book()->contactName()->setText(name);
        c.book()->contactNumber()->setText(number);
        c.book()->saveContact();

        QStringList shown;
        for (const Contact &contact : c.book()->contacts())
            shown << contact.name + QLatin1Char(' ') + contact.number;
        QCOMPARE(shown, entries);
        // The stored copy must equal the list in memory, so each save writes through to the store.
        QCOMPARE(c.stored(), std::optional<Book>(c.book()->contacts()));
        // The editor closes after every save, including the row where nothing was saved.
        QVERIFY(!c.book()->editorOpen());
    }

    void openEditor_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");

        // Index -1 clears the fields. Index 1 loads bob. Index 3, past the end, leaves the editor
        // closed with the leftover text untouched, and the title stays "Edit contact".
        QTest::newRow("new: empty fields") << -1 << true << true << "New contact" << "" << "";
        QTest::newRow("existing: its fields") << 1 << true << false << "Edit contact" << "bob" << "1002";
        QTest::newRow("past the end: nothing") << 3 << false << false << "Edit contact" << "left" << "over";
    }

    void openEditor()
    {
        QFETCH(int, index);
        QFETCH(bool, open);
        QFETCH(bool, adding);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(QString, number);
        Contacts c;
        // The leftover text shows whether opening the editor clears the fields, loads them, or
        // leaves them alone.
        c.book()->contactName()->setText(QStringLiteral("left"));
        c.book()->contactNumber()->setText(QStringLiteral("over"));
        c.book()->openContactEditor(index);
        QCOMPARE(c.book()->editorOpen(), open);
        QCOMPARE(c.book()->addingContact(), adding);
        // editIndexValue is -1 unless the editor is open on an existing contact.
        QCOMPARE(c.book()->editIndexValue(), open && !adding ? index : -1);
        QCOMPARE(c.book()->editorTitle(), title);
        QCOMPARE(c.book()->contactName()->text(), name);
        QCOMPARE(c.book()->contactNumber()->text(), number);
        // Only the row being edited reports EditingRole, so it is true only when index 1 was
        // opened.
        QCOMPARE(c.book()->list()->data(c.book()->list()->index(1), ContactsModel::EditingRole).toBool(),
                 index == 1);
    }

    // The first press only arms the delete; reopening the editor disarms
    // it; two presses in a row delete and save.
    void twoPressDelete()
    {
        Contacts c;
        PhoneBook *book = c.book();
        book->openContactEditor(1);
        book->pressDelete();
        QVERIFY(book->deleteArmed());
        QCOMPARE(book->deleteLabel(), QStringLiteral("Tap again to delete"));
        // The first press only arms the delete; the book still has three contacts.
        QCOMPARE(book->count(), 3);

        book->closeContactEditor();
        book->openContactEditor(1);
        QVERIFY(!book->deleteArmed());
        QCOMPARE(book->deleteLabel(), QStringLiteral("Delete contact"));
        book->pressDelete();
        book->openContactEditor(2); // another contact: disarmed too
        QVERIFY(!book->deleteArmed());

        book->openContactEditor(1);
        book->pressDelete();
        book->pressDelete();
        // The second press removes bob, leaving Alice and Carol, and the change is saved to the
        // store.
        QCOMPARE(namesOf(book->contacts()), (QStringList{"Alice", "Carol"}));
        QCOMPARE(c.stored(), std::optional<Book>(book->contacts()));
        QVERIFY(!book->editorOpen());
    }

    // Deleting needs an existing contact in the editor.
    void deleteWhileAdding()
    {
        Contacts c;
        c.book()->openContactEditor();
        // With the editor open on a new contact, a press does not arm the delete. Calling
        // deleteContact directly also removes nothing and leaves the editor open.
        c.book()->pressDelete();
        QVERIFY(!c.book()->deleteArmed());
        c.book()->deleteContact();
        QCOMPARE(c.book()->count(), 3);
        QVERIFY(c.book()->editorOpen());
    }

    // "Add to contacts" on the keypad: the Contacts tab, a new contact with
    // the number and no name, whatever the editor held before.
    void addToContactsFromTheKeypad()
    {
        Contacts c;
        // The editor is first opened on Alice, so the test shows that the keypad path replaces it
        // with a new contact.
        c.book()->openContactEditor(0);
        c.state->navigation()->selectTab(Navigation::Keypad);
        c.state->dialling()->number()->setText(QStringLiteral(" 0871234567 "));
        c.state->dialling()->addContactForNumber();
        QCOMPARE(c.state->navigation()->tab(), int(Navigation::Contacts));
        QVERIFY(c.book()->addingContact());
        QCOMPARE(c.book()->contactName()->text(), QString());
        // The keypad number arrives trimmed.
        QCOMPARE(c.book()->contactNumber()->text(), QStringLiteral("0871234567"));
        c.book()->contactName()->setText(QStringLiteral("Eve"));
        c.book()->saveContact();
        // Once the contact is saved, the keypad's name lookup finds "Eve" for the number still in
        // the keypad.
        QCOMPARE(c.state->dialling()->contactName(), QStringLiteral("Eve"));
    }

    void callAContact()
    {
        Contacts c;
        c.state->navigation()->selectTab(Navigation::Contacts);
        // Index 2 is Carol in sorted order, so 1003 is dialled. Index 3 is past the end and places
        // nothing.
        c.book()->callContactAt(2);
        c.book()->callContactAt(3); // no such contact
        QCOMPARE(c.calls, QStringList{"1003"});
        QCOMPARE(c.state->navigation()->tab(), int(Navigation::Keypad));
    }

    // A rename moves one row: the others stay where they are, with no reset.
    void listMovesOneRow()
    {
        Contacts c;
        ContactsModel *list = c.book()->list();
        QSignalSpy resets(list, &QAbstractItemModel::modelReset);
        // A persistent index follows Carol's row. When Alice becomes Zed and moves to the end,
        // Carol shifts from row 2 to row 1.
        const QPersistentModelIndex carol(list->index(2));
        c.book()->openContactEditor(0);
        c.book()->contactName()->setText(QStringLiteral("Zed"));
        c.book()->saveContact();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(carol.row(), 1);
        QStringList rows;
        for (int row = 0; row < list->rowCount(); ++row)
            rows << list->data(list->index(row), ContactsModel::DescriptionRole).toString();
        // DescriptionRole reads "name, number", and CallNameRole prefixes the name with "Call".
        QCOMPARE(rows, (QStringList{"bob, 1002", "Carol, 1003", "Zed, 1001"}));
        QCOMPARE(list->data(list->index(1), ContactsModel::CallNameRole).toString(), QStringLiteral("Call Carol"));
    }

    // The app-user mark follows the check the chat screens plug in.
    void appUserHook()
    {
        Contacts c;
        ContactsModel *list = c.book()->list();
        // With no check plugged in, no row is marked as an app user.
        QVERIFY(!list->data(list->index(0), ContactsModel::AppUserRole).toBool());
        // The check receives each contact's number. Only bob's 1002 passes.
        list->setAppLineCheck([](const QString &number) { return number == QLatin1String("1002"); });
        QStringList appUsers;
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->data(list->index(row), ContactsModel::AppUserRole).toBool())
                appUsers << list->data(list->index(row), ContactsModel::NameRole).toString();
        }
        QCOMPARE(appUsers, QStringList{"bob"});
    }
};

// Unlike the chat tests, this one creates a full application object.
QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
