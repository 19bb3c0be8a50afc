/*
 * Keeps the contact list and the editor state together. openContactEditor fills the name and
 * number fields and sets either the edit index or the adding flag. saveContact and deleteContact
 * write the list through the store and then close the editor. Each state change emits changed,
 * which the owned ContactsModel follows. Saving and restoring are coroutines that use a QPointer
 * to check the book still exists after the store answers.
 */
#include "contacts/phonebook.h"

#include "contacts/contactsmodel.h"
#include "records/recordstore.h"

#include <QPointer>

#include <algorithm>

namespace tellwick {

PhoneBook::PhoneBook(KeyValueStore &store, LogWriter log, MountedCheck mounted, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_log(std::move(log))
    , m_mounted(std::move(mounted))
    , m_list(new ContactsModel(*this, this))
{
}

PhoneBook::~PhoneBook() = default;

QString PhoneBook::editorTitle() const
{
    return m_addingContact ? QStringLiteral("New contact") : QStringLiteral("Edit contact");
}

QString PhoneBook::deleteLabel() const
{
    return m_deleteArmed ? QStringLiteral("Tap again to delete") : QStringLiteral("Delete contact");
}

void PhoneBook::openContactEditor(int index)
{
    // -1 opens a new contact; anything below -1 or past the end is ignored.
    if (index >= count() || index < -1)
        return;
    const Contact contact = index >= 0 ? m_contacts[index] : Contact{};
    m_editIndex = index >= 0 ? std::optional<int>(index) : std::nullopt;
    m_addingContact = index < 0;
    m_deleteArmed = false;
    m_contactName.setText(contact.name);
    m_contactNumber.setText(contact.number);
    Q_EMIT changed();
}

void PhoneBook::closeContactEditor()
{
    m_editIndex.reset();
    m_addingContact = false;
    m_deleteArmed = false;
    Q_EMIT changed();
}

void PhoneBook::saveContact()
{
    const QString name = m_contactName.text().trimmed();
    const QString number = m_contactNumber.text().trimmed();
    if (!name.isEmpty() || !number.isEmpty()) {
        const Contact contact{name.isEmpty() ? number : name, number};
        // Appends when adding, and also when the edit index no longer falls inside the list
        // because it shrank after the editor opened.
        if (m_addingContact || !m_editIndex || *m_editIndex >= count())
            m_contacts.append(contact);
        else
            m_contacts[*m_editIndex] = contact;
        // Sorting can move the edited contact; the edit index is cleared just afterwards, so it
        // never points at the wrong entry.
        sortByName(m_contacts);
        // The save's task is not awaited here, so the editor closes without waiting for the store.
        saveContacts();
    }
    closeContactEditor();
}

void PhoneBook::deleteContact()
{
    if (!m_editIndex)
        return;
    // An edit index past the end deletes nothing, but the editor still closes.
    if (*m_editIndex < count()) {
        m_contacts.removeAt(*m_editIndex);
        saveContacts();
    }
    closeContactEditor();
}

void PhoneBook::pressDelete()
{
    if (!m_editIndex)
        return;
    if (m_deleteArmed) {
        deleteContact();
        return;
    }
    m_deleteArmed = true;
    Q_EMIT changed();
}

void PhoneBook::addContactFor(const QString &number)
{
    openContactEditor();
    // The number is set after openContactEditor has cleared both fields.
    m_contactNumber.setText(number);
}

void PhoneBook::callContactAt(int index)
{
    if (index >= 0 && index < count())
        Q_EMIT callWanted(m_contacts[index]);
}

QCoro::Task<> PhoneBook::saveContacts()
{
    QPointer<PhoneBook> self(this);
    const bool ok = co_await tellwick::saveContacts(m_store, m_contacts);
    // The book may have been destroyed while the store worked, so the log is written only when
    // self is still set.
    if (!ok && self)
        m_log(QStringLiteral("Could not save contacts on this device."));
}

QCoro::Task<> PhoneBook::restoreContacts()
{
    QPointer<PhoneBook> self(this);
    auto restored = co_await tellwick::restoreContacts(m_store);
    // A restore is dropped when the store returned nothing, the book is gone, or the mounted check
    // fails. Otherwise the restored list replaces the contacts whole, without sorting.
    if (!restored || !self || !m_mounted())
        co_return;
    m_contacts = std::move(*restored);
    Q_EMIT changed();
}

void sortByName(QList<Contact> &contacts)
{
    std::stable_sort(contacts.begin(), contacts.end(), [](const Contact &a, const Contact &b) {
        const QString x = a.name.toLower();
        const QString y = b.name.toLower();
        // The comparison uses raw UTF-16 code units, not the locale. "ada" sorts before "Bob"
        // because both are lowered first, but "Émile" sorts after "zoe" because é (0xE9) is above
        // z (0x7A).
        return std::lexicographical_compare(x.utf16(), x.utf16() + x.size(), y.utf16(), y.utf16() + y.size());
    });
}

} // namespace tellwick
