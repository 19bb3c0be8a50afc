/*
 * Backs the recents screens with two HistoryModels over the same CallHistory: one always
 * unfiltered, one with the missed-only filter. Both are kept in step with the history, the phone
 * book and the day. Tile taps and menu actions become signals carrying the number or contact,
 * except delete, which goes to the history directly.
 */
#include "recents/recents.h"

#include "recents/callhistory.h"
#include "recents/historymodel.h"
#include "recents/historytexts.h"

namespace tellwick {

namespace {

QVariantMap action(const char *key, const char *label, const char *icon, bool red = false)
{
    // Each menu entry is a map the QML side reads by key, label, icon and whether it is drawn red.
    return {{QStringLiteral("key"), QLatin1String(key)},
            {QStringLiteral("label"), QLatin1String(label)},
            {QStringLiteral("icon"), QLatin1String(icon)},
            {QStringLiteral("red"), red}};
}

} // namespace

Recents::Recents(CallHistory &history, Scheduler &clock, NameLookup nameFor, QObject *parent)
    : QObject(parent)
    , m_history(history)
    , m_clock(clock)
    , m_nameFor(std::move(nameFor))
    , m_calls(new HistoryModel(history, clock, m_nameFor, this))
    , m_columnCalls(new HistoryModel(history, clock, m_nameFor, this))
{
    connect(&history, &CallHistory::changed, this, &Recents::historyChanged);
    // The column's count decides noMissedCalls, so a change in it is announced as changed.
    connect(m_columnCalls, &HistoryModel::countChanged, this, &Recents::changed);
    armDayTimer();
}

Recents::~Recents()
{
    // Cancelling stops a pending midnight wake from calling into a destroyed object.
    m_dayTimer.cancel();
}

bool Recents::missedOnly() const
{
    return m_columnCalls->missedOnly();
}

void Recents::setMissedOnly(bool missedOnly)
{
    if (missedOnly == m_columnCalls->missedOnly())
        return;
    m_columnCalls->setMissedOnly(missedOnly);
    Q_EMIT changed();
}

bool Recents::noHistory() const
{
    return m_history.count() == 0;
}

bool Recents::noMissedCalls() const
{
    // An empty history answers false here, so the no-history view wins over "No missed calls".
    return !noHistory() && m_columnCalls->count() == 0;
}

void Recents::historyChanged()
{
    m_calls->refresh();
    m_columnCalls->refresh();
    Q_EMIT changed();
}

void Recents::namesChanged()
{
    m_calls->refresh();
    m_columnCalls->refresh();
}

void Recents::armDayTimer()
{
    // Wakes just after the next local midnight, which is 23, 24 or 25 hours
    // after the last one: "14:03" becomes "Yesterday 14:03".
    const QDateTime now = m_clock.now();
    const QDateTime midnight = now.date().addDays(1).startOfDay();
    // The extra millisecond lands the wake after midnight, not on it; the max keeps the wait from
    // going negative.
    const auto wait = std::chrono::milliseconds(std::max<qint64>(now.msecsTo(midnight), 0) + 1);
    m_dayTimer = m_clock.singleShot(wait, this, [this] {
        namesChanged();
        // Each wake arms the next one.
        armDayTimer();
    });
}

void Recents::tap(const QVariant &record)
{
    const auto r = record.value<CallRecord>();
    if (isCallable(r))
        Q_EMIT keypadWanted(r.number);
}

void Recents::callBack(const QVariant &record)
{
    const auto r = record.value<CallRecord>();
    if (isCallable(r))
        Q_EMIT callWanted(Contact{displayName(r, m_nameFor), r.number});
}

QVariantList Recents::actionsFor(const QVariant &record) const
{
    QVariantList actions;
    if (isCallable(record.value<CallRecord>())) {
        actions << action("copy", "Copy number", "content_copy");
        actions << action("keypad", "Put on the keypad", "dialpad");
    }
    actions << action("delete", "Delete this call", "delete", true);
    return actions;
}

void Recents::runAction(const QVariant &record, const QString &key)
{
    const auto r = record.value<CallRecord>();
    // Delete needs no number, so a withheld call can be removed too.
    if (key == QLatin1String("copy") && isCallable(r))
        Q_EMIT copyWanted(r.number);
    else if (key == QLatin1String("keypad"))
        tap(record);
    else if (key == QLatin1String("delete"))
        m_history.deleteCall(r);
}

} // namespace tellwick
