#pragma once

#include "records/contact.h"
#include "ui/syncedlistmodel.h"

#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tellwick {

class PhoneBook;

// The phone book as the contacts list shows it, in phone book order, with
// the tile being edited marked.
class ContactsModel : public RowListModel<Contact>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the phone book")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        NumberRole,
        EditingRole,     // this contact is open in the editor
        AppUserRole,     // the number is one of the business's app lines
        CallNameRole,    // the call button's accessible name: "Call Ada"
        DescriptionRole, // the tile's accessible name: "Ada, 087 123 4567"
    };
    Q_ENUM(Role)

    // Whether a number belongs to one of the business's app lines.
    using AppLineCheck = std::function<bool(const QString &number)>;

    explicit ContactsModel(const PhoneBook &book, QObject *parent = nullptr);

    // Where the app-user marks come from; without one no contact has them.
    void setAppLineCheck(AppLineCheck check);
    // The app lines changed: every row's mark is read again.
    void appLinesChanged();

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void refresh();

    const PhoneBook &m_book;
    AppLineCheck m_isAppLine;
};

} // namespace tellwick
