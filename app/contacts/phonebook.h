#pragma once

#include "records/contact.h"
#include "records/hooks.h"
#include "ui/textfield.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

class ContactsModel;
class KeyValueStore;

// The phone book and the state of its editor. The editor is open while a
// contact is added or an existing one edited; saving or deleting closes it.
class PhoneBook : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_MOC_INCLUDE("contacts/contactsmodel.h")
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(tellwick::ContactsModel *list READ list CONSTANT)
    Q_PROPERTY(tellwick::TextField *contactName READ contactName CONSTANT)
    Q_PROPERTY(tellwick::TextField *contactNumber READ contactNumber CONSTANT)
    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY changed)
    // The index of the contact being edited, -1 for none.
    Q_PROPERTY(int editIndex READ editIndexValue NOTIFY changed)
    Q_PROPERTY(bool addingContact READ addingContact NOTIFY changed)
    // "Delete contact" was pressed once and waits for the second press.
    Q_PROPERTY(bool deleteArmed READ deleteArmed NOTIFY changed)
    // "New contact" while adding, else "Edit contact".
    Q_PROPERTY(QString editorTitle READ editorTitle NOTIFY changed)
    // "Delete contact", or "Tap again to delete" once armed.
    Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)
public:
    // Kept in the store; a failed save is written to the log; a restore that
    // finishes after the main screen went away is dropped.
    PhoneBook(KeyValueStore &store, LogWriter log, MountedCheck mounted, QObject *parent = nullptr);
    ~PhoneBook() override;

    const QList<Contact> &contacts() const { return m_contacts; }
    // The name of the first entry whose number matches (contactNameFor).
    std::optional<QString> nameFor(const QString &number) const { return contactNameFor(number, m_contacts); }
    int count() const { return int(m_contacts.size()); }
    ContactsModel *list() const { return m_list; }
    TextField *contactName() { return &m_contactName; }
    TextField *contactNumber() { return &m_contactNumber; }

    bool editorOpen() const { return m_addingContact || m_editIndex.has_value(); }
    std::optional<int> editIndex() const { return m_editIndex; }
    int editIndexValue() const { return m_editIndex.value_or(-1); }
    bool addingContact() const { return m_addingContact; }
    bool deleteArmed() const { return m_deleteArmed; }
    QString editorTitle() const;
    QString deleteLabel() const;

    // Opens the editor on the contact at `index` with its name and number,
    // or on a new, empty contact for -1. The delete press is disarmed. An
    // index outside the phone book does nothing.
    Q_INVOKABLE void openContactEditor(int index = -1);
    // Closes the editor; unsaved edits are dropped.
    Q_INVOKABLE void closeContactEditor();
    // Saves the fields, trimmed: nothing when both are blank; a blank name
    // takes the number. A new contact is appended, an edited one replaced;
    // the phone book is sorted by name and saved. Closes the editor.
    Q_INVOKABLE void saveContact();
    // Removes the contact being edited, saves and closes the editor; nothing
    // while adding.
    Q_INVOKABLE void deleteContact();
    // The delete button: the first press arms it, the second deletes.
    Q_INVOKABLE void pressDelete();
    // Opens the editor for a new contact with this number and no name.
    Q_INVOKABLE void addContactFor(const QString &number);
    // The call button of the contact at `index` (callWanted).
    Q_INVOKABLE void callContactAt(int index);

    QCoro::Task<> saveContacts();
    QCoro::Task<> restoreContacts();

    void releaseFields()
    {
        m_contactName.release();
        m_contactNumber.release();
    }

Q_SIGNALS:
    void changed();
    // A contact's call button was pressed.
    void callWanted(const tellwick::Contact &contact);

private:
    KeyValueStore &m_store;
    LogWriter m_log;
    MountedCheck m_mounted;
    QList<Contact> m_contacts;
    QList<Contact> m_deviceContacts; // the device's own phone book: phones only
    std::optional<int> m_editIndex;
    bool m_addingContact = false;
    bool m_deleteArmed = false;
    TextField m_contactName;
    TextField m_contactNumber;
    ContactsModel *m_list;
};

// Sorts by name in lower case, comparing UTF-16 code units; equal names keep
// their order.
void sortByName(QList<Contact> &contacts);

} // namespace tellwick
