#include "contacts/phonebook.h"

#include "records/recordstore.h"

#include <QPointer>

namespace tellwick {

QCoro::Task<> PhoneBook::saveContacts()
{
    QPointer<PhoneBook> self(this);
    const bool ok = co_await tellwick::saveContacts(m_store, m_contacts);
    if (!ok && self)
        m_log(QStringLiteral("Could not save contacts on this device."));
}

QCoro::Task<> PhoneBook::restoreContacts()
{
    QPointer<PhoneBook> self(this);
    auto restored = co_await tellwick::restoreContacts(m_store);
    if (!restored || !self || !m_mounted())
        co_return;
    m_contacts = std::move(*restored);
    Q_EMIT changed();
}

} // namespace tellwick
