#include "settings/staffrows.h"

#include "settings/transfersettings.h"

namespace tellwick {

StaffRow staffRowFor(const json::Json &entry)
{
    StaffRow row;
    row.id = TransferSettings::staffId(entry);
    const QString name = json::text(entry, "name");
    const QString title = json::text(entry, "title").trimmed();
    row.nameLine = title.isEmpty() ? name : title + u' ' + name;
    row.removed = !TransferSettings::isActive(entry);
    const QString extension = json::text(entry, "transfer_extension").trimmed();
    const QString phone = json::text(entry, "transfer_phone").trimmed();
    if (row.removed)
        row.detail = QStringLiteral("Removed - tap to put back");
    else if (!extension.isEmpty())
        row.detail = QStringLiteral("Extension ") + extension;
    else if (!phone.isEmpty())
        row.detail = phone;
    else {
        row.detail = QStringLiteral("No extension or number - calls are not put through");
        row.detailRed = true;
    }
    if (!row.removed) {
        if (const auto presence = entry.find("presence"); presence != entry.end() && presence->is_string())
            row.presence = json::qstr(presence->get<std::string>());
    }
    return row;
}

} // namespace tellwick
