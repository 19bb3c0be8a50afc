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

class KeyValueStore;

// The phone book and the state of its editor.
class PhoneBook : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(tellwick::TextField *contactName READ contactName CONSTANT)
    Q_PROPERTY(tellwick::TextField *contactNumber READ contactNumber CONSTANT)
    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY changed)
public:
    // Kept in the store; a failed save is written to the log; a restore that
    // finishes after the main screen went away is dropped.
    PhoneBook(KeyValueStore &store, LogWriter log, MountedCheck mounted, QObject *parent = nullptr)
        : QObject(parent), m_store(store), m_log(std::move(log)), m_mounted(std::move(mounted))
    {
    }

    const QList<Contact> &contacts() const { return m_contacts; }
    // The name of the first entry whose number matches (contactNameFor).
    std::optional<QString> nameFor(const QString &number) const { return contactNameFor(number, m_contacts); }
    int count() const { return int(m_contacts.size()); }
    TextField *contactName() { return &m_contactName; }
    TextField *contactNumber() { return &m_contactNumber; }

    // The editor is open while a contact is added or edited.
    bool editorOpen() const { return m_addingContact || m_editIndex.has_value(); }
    void openNewContact()
    {
        m_editIndex.reset();
        m_addingContact = true;
        m_deleteArmed = false;
        Q_EMIT changed();
    }
    // Closes the editor; unsaved edits are dropped.
    Q_INVOKABLE void closeContactEditor()
    {
        m_editIndex.reset();
        m_addingContact = false;
        m_deleteArmed = false;
        Q_EMIT changed();
    }

    QCoro::Task<> saveContacts();
    QCoro::Task<> restoreContacts();

    void releaseFields()
    {
        m_contactName.release();
        m_contactNumber.release();
    }

Q_SIGNALS:
    void changed();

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
};

} // namespace tellwick
