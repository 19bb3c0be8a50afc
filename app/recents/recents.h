#pragma once

#include "core/scheduler.h"
#include "records/callrecord.h"
#include "records/contact.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

class CallHistory;
class HistoryModel;

// The recents screens: the narrow tab's list of every call, the wide
// layout's column with its missed-only filter, and what a call's tile and
// actions do. Calling back, putting a number on the keypad and copying it
// are announced; the main screen carries them out.
class Recents : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_MOC_INCLUDE("recents/historymodel.h")
    // Every call, newest first: the narrow Recents tab.
    Q_PROPERTY(tellwick::HistoryModel *calls READ calls CONSTANT)
    // The wide layout's recents column: every call, or the missed ones only.
    Q_PROPERTY(tellwick::HistoryModel *columnCalls READ columnCalls CONSTANT)
    // The column's filter; kept for the life of the main screen, not stored.
    Q_PROPERTY(bool missedOnly READ missedOnly WRITE setMissedOnly NOTIFY changed)
    // The history is empty: the no-history view shows, whatever the filter.
    Q_PROPERTY(bool noHistory READ noHistory NOTIFY changed)
    // The filter hides every call of a history that has some: "No missed calls".
    Q_PROPERTY(bool noMissedCalls READ noMissedCalls NOTIFY changed)
public:
    // "Now" for the day texts comes from the clock, which also wakes the
    // lists at every local midnight; names come from the phone book.
    Recents(CallHistory &history, Scheduler &clock, NameLookup nameFor, QObject *parent = nullptr);
    ~Recents() override;

    HistoryModel *calls() const { return m_calls; }
    HistoryModel *columnCalls() const { return m_columnCalls; }
    bool missedOnly() const;
    void setMissedOnly(bool missedOnly);
    bool noHistory() const;
    bool noMissedCalls() const;

    // A tap on a tile: its number goes on the keypad (nothing without one).
    Q_INVOKABLE void tap(const QVariant &record);
    // The tile's call button: calls the display name's number.
    Q_INVOKABLE void callBack(const QVariant &record);
    // The call's actions in menu order, each {key, label, icon, red}: "copy"
    // and "keypad" when it has a number, then always "delete".
    Q_INVOKABLE QVariantList actionsFor(const QVariant &record) const;
    // Carries out the action chosen from the menu or sheet.
    Q_INVOKABLE void runAction(const QVariant &record, const QString &key);

    // The phone book changed: names may have.
    void namesChanged();
    void stopDayTimer() { m_dayTimer.cancel(); }

Q_SIGNALS:
    void changed();
    void callWanted(const tellwick::Contact &contact);
    void keypadWanted(const QString &number);
    void copyWanted(const QString &text);

private:
    void historyChanged();
    void armDayTimer();

    CallHistory &m_history;
    Scheduler &m_clock;
    NameLookup m_nameFor;
    HistoryModel *m_calls;
    HistoryModel *m_columnCalls;
    Timer m_dayTimer;
};

} // namespace tellwick
