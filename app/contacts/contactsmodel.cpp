/*
 * Shows the phone book's contacts as a QML list model. It follows PhoneBook::changed, and each
 * refresh hands the book's contacts to syncTo. Most row data comes from the stored Contact; the
 * editing flag is read from the book's edit index, and the app-user mark is asked of the check set
 * through setAppLineCheck.
 */
#include "contacts/contactsmodel.h"

#include "contacts/phonebook.h"

namespace tellwick {

ContactsModel::ContactsModel(const PhoneBook &book, QObject *parent) : RowListModel(parent), m_book(book)
{
    // m_book is held by reference, so the book must outlive the model; PhoneBook creates this
    // model as its own child.
    connect(&book, &PhoneBook::changed, this, &ContactsModel::refresh);
    refresh();
}

void ContactsModel::setAppLineCheck(AppLineCheck check)
{
    m_isAppLine = std::move(check);
    refresh();
}

void ContactsModel::appLinesChanged()
{
    // Only AppUserRole is announced, across every row. With no rows nothing is emitted, since
    // index(count() - 1) would not be a valid row.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {AppUserRole});
}

void ContactsModel::refresh()
{
    if (syncTo(m_book.contacts()))
        Q_EMIT countChanged();
}

QVariant ContactsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Contact &c = m_rows[index.row()];
    switch (role) {
    case NameRole:
        return c.name;
    case NumberRole:
        return c.number;
    case EditingRole:
        // editIndex is optional, so this is true only when it holds exactly this row.
        return m_book.editIndex() == index.row();
    case AppUserRole:
        // With no check set, every contact reads false.
        return m_isAppLine && m_isAppLine(c.number);
    case CallNameRole:
        // A contact without a name is announced by its number, for example "Call 0871234567".
        return QStringLiteral("Call ") + (c.name.isEmpty() ? c.number : c.name);
    case DescriptionRole:
        return c.name + QStringLiteral(", ") + c.number;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactsModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {NumberRole, "number"},
        {EditingRole, "editing"},
        {AppUserRole, "appUser"},
        {CallNameRole, "callName"},
        {DescriptionRole, "description"},
    };
}

} // namespace tellwick
