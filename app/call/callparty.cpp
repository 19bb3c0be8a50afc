/*
 * Names a call's far party: a blank or any-case "anonymous" identity reads as withheld; any other
 * takes the lookup's name if it gives one, else the trimmed identity.
 */
#include "call/callparty.h"

namespace tellwick::callparty {

QString displayFor(const QString &identity, const NameLookup &nameFor)
{
    const QString trimmed = identity.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Withheld number");
    return (nameFor ? nameFor(trimmed) : std::nullopt).value_or(trimmed);
}

} // namespace tellwick::callparty
