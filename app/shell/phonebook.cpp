#include "shell/phonebook.h"

#include "shell/activitylog.h"
#include "shell/dialerpagestate.h"
#include "shell/recordstore.h"

namespace tellwick {

QCoro::Task<> PhoneBook::saveContacts()
{
    QPointer<DialerPageState> root(&m_root);
    const bool ok = co_await tellwick::saveContacts(m_root.store(), m_contacts);
    if (!ok && root)
        root->log()->write(QStringLiteral("Could not save contacts on this device."));
}

QCoro::Task<> PhoneBook::restoreContacts()
{
    QPointer<DialerPageState> root(&m_root);
    auto restored = co_await tellwick::restoreContacts(m_root.store());
    if (!restored || !root || !root->mounted())
        co_return;
    m_contacts = std::move(*restored);
    Q_EMIT changed();
}

} // namespace tellwick
