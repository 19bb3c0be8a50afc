#pragma once

#include "settings/editdialog.h"
#include "ui/textfield.h"

namespace tellwick {

class TransferSettings;

// The staff dialog: adding a person, or editing, removing or putting back
// one of the staff list.
class StaffEditor : public EditDialog
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the line settings")
    Q_PROPERTY(tellwick::TextField *name READ name CONSTANT)
    Q_PROPERTY(tellwick::TextField *title READ title CONSTANT)
    Q_PROPERTY(tellwick::TextField *extension READ extension CONSTANT)
    Q_PROPERTY(tellwick::TextField *phone READ phone CONSTANT)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(bool adding READ adding NOTIFY changed)
    Q_PROPERTY(bool removable READ removable NOTIFY changed)
    Q_PROPERTY(bool restorable READ restorable NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
public:
    explicit StaffEditor(TransferSettings &transfer, QObject *parent = nullptr);

    TextField *name() { return &m_name; }
    TextField *title() { return &m_title; }
    TextField *extension() { return &m_extension; }
    TextField *phone() { return &m_phone; }
    QString heading() const;
    bool adding() const { return !m_id; }
    // "Remove" for an active entry, "Put back" for a removed one.
    bool removable() const { return m_id && m_active; }
    bool restorable() const { return m_id && !m_active; }
    QString saveLabel() const { return saving() ? QStringLiteral("Saving...") : QStringLiteral("Save"); }

    // Opens the dialog on the staff list's entry at `index`, or to add a
    // person when there is none there.
    Q_INVOKABLE void open(int index);
    // A blank name sends nothing and says so.
    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void putBack();
    void reset() override;

private:
    TransferSettings &m_transfer;
    TextField m_name;
    TextField m_title;
    TextField m_extension;
    TextField m_phone;
    std::optional<QString> m_id;
    QString m_entryName;
    bool m_active = true;
};

} // namespace tellwick
