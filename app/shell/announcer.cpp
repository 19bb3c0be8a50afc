#include "shell/announcer.h"

#include "call/callsession.h"
#include "line/lineconnection.h"
#include "recents/callhistory.h"

namespace tellwick {

Announcer::Announcer(const LineConnection &line, const CallSession &call, const CallHistory &history, QObject *parent)
    : QObject(parent)
{
    connect(&line, &LineConnection::changed, this, [this, &line] {
        if (line.registered() == m_registered)
            return;
        m_registered = line.registered();
        say(m_registered ? QStringLiteral("Line registered") : QStringLiteral("Line not connected"));
    });
    connect(&call, &CallSession::changed, this, [this, &call] {
        const bool ringing = call.ringingIn() && !call.ignored();
        if (ringing == m_ringing)
            return;
        m_ringing = ringing;
        if (ringing)
            say(call.incomingKind() + QStringLiteral(" from ") + call.remoteName());
    });
    connect(&history, &CallHistory::changed, this, [this, &history] {
        const int missed = history.missedCount();
        if (missed > m_missed)
            say(missed == 1 ? QStringLiteral("1 missed call") : QStringLiteral("%1 missed calls").arg(missed));
        m_missed = missed;
    });
}

void Announcer::say(const QString &text)
{
    m_text = text;
    Q_EMIT announced(text);
}

} // namespace tellwick
