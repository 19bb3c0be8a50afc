#include "shell/accountsummary.h"

#include "call/callsession.h"
#include "line/lineconnection.h"
#include "ui/presence.h"

namespace tellwick {

AccountSummary::AccountSummary(const LineConnection &line, const CallSession &call, OwnName ownName, QObject *parent)
    : QObject(parent), m_line(line), m_call(call), m_ownName(std::move(ownName))
{
    connect(&line, &LineConnection::changed, this, &AccountSummary::changed);
    connect(line.userField(), &TextField::textChanged, this, &AccountSummary::changed);
    connect(&call, &CallSession::changed, this, &AccountSummary::changed);
}

QString AccountSummary::user() const
{
    return m_line.userField()->text().trimmed();
}

QString AccountSummary::name() const
{
    if (const QString own = ownName(); !own.isEmpty())
        return own;
    if (const QString u = user(); !u.isEmpty())
        return QStringLiteral("Line ") + u;
    return QStringLiteral("This line");
}

QString AccountSummary::lineText() const
{
    const QString u = user();
    return hasOwnName() && !u.isEmpty() ? QStringLiteral("Line ") + u : QString();
}

QString AccountSummary::presence() const
{
    if (m_call.callUp())
        return QStringLiteral("busy");
    return m_line.registered() ? QStringLiteral("online") : QStringLiteral("offline");
}

QString AccountSummary::presenceWords() const
{
    return Presence::words(presence());
}

bool AccountSummary::connected() const
{
    return m_line.registered();
}

QString AccountSummary::statusText() const
{
    return m_line.registered() ? QStringLiteral("Connected") : m_line.status();
}

} // namespace tellwick
