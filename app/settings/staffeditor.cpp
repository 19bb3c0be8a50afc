/*
 * Opens on a staff list entry or a blank one, copies its fields in, and sends saves, removals and
 * put-backs through run() to TransferSettings. m_id set means editing that entry; unset means
 * adding.
 */
#include "settings/staffeditor.h"

#include "settings/transfersettings.h"

namespace tellwick {

StaffEditor::StaffEditor(TransferSettings &transfer, QObject *parent) : EditDialog(parent), m_transfer(transfer) {}

QString StaffEditor::heading() const
{
    return m_id ? QStringLiteral("Edit ") + m_entryName : QStringLiteral("Add a person");
}

void StaffEditor::open(int index)
{
    const std::vector<json::Json> &staff = m_transfer.staff();
    // An index outside the list, such as -1, opens an empty entry, so the dialog adds a person.
    const json::Json entry =
        index >= 0 && size_t(index) < staff.size() ? staff[size_t(index)] : json::Json(json::Json::object());
    m_id = index >= 0 && size_t(index) < staff.size() ? std::optional(TransferSettings::staffId(entry)) : std::nullopt;
    m_entryName = json::text(entry, "name");
    m_active = TransferSettings::isActive(entry);
    m_name.setText(m_entryName);
    m_title.setText(json::text(entry, "title"));
    m_extension.setText(json::text(entry, "transfer_extension"));
    m_phone.setText(json::text(entry, "transfer_phone"));
    openDialog();
}

void StaffEditor::reset()
{
    m_id.reset();
    m_entryName.clear();
    m_active = true;
    for (TextField *field : {&m_name, &m_title, &m_extension, &m_phone})
        field->clear();
    EditDialog::reset();
}

void StaffEditor::save()
{
    TransferSettings *transfer = &m_transfer;
    // The field texts are copied now, untrimmed; they go in the order name, title, phone,
    // extension, which is not the dialog's order of fields.
    const TransferSettings::StaffFields fields{m_name.text(), m_title.text(), m_phone.text(), m_extension.text()};
    run([transfer, id = m_id, fields] { return transfer->saveStaff(id, fields); });
}

void StaffEditor::remove()
{
    // Only an opened, active entry can be removed; past this check m_id is known to be set.
    if (!removable())
        return;
    TransferSettings *transfer = &m_transfer;
    run([transfer, id = *m_id] { return transfer->removeStaff(id); });
}

void StaffEditor::putBack()
{
    if (!restorable())
        return;
    TransferSettings *transfer = &m_transfer;
    run([transfer, id = *m_id] { return transfer->putBackStaff(id); });
}

} // namespace tellwick
