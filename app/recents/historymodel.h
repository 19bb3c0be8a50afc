#pragma once

#include "records/callrecord.h"
#include "records/contact.h"
#include "ui/syncedlistmodel.h"

#include <QtQml/qqmlregistration.h>

namespace tellwick {

class CallHistory;
class Scheduler;

// The call history as the recents screens list it, newest first: every call,
// or only the missed ones. Each row carries what its tile shows, worked out
// when the row is read, so names follow the phone book and day texts follow
// the clock once the model is told (refresh()).
class HistoryModel : public SyncedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the recents screen")
    Q_PROPERTY(bool missedOnly READ missedOnly NOTIFY missedOnlyChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        RecordRole = Qt::UserRole + 1, // the CallRecord, for the call's actions
        NumberRole,
        DisplayNameRole,  // may be empty
        TitleRole,        // the display name, or "Withheld number"
        SubtitleRole,     // the narrow tile's: when, " · ", the outcome
        DeskSubtitleRole, // the wide tile's: the number and the outcome, or the outcome
        OutcomeTextRole,
        OutcomeIconRole,   // a Material Icons glyph
        OutcomeColourRole, // a palette role: "green" or "redText"
        MissedRole,
        CallableRole,
        ClockRole,       // "09:05"
        DayHeadingRole,  // "TODAY", "YESTERDAY", "EARLIER"
        StartsDayRole,   // a heading goes before this row: the first row, or a new day heading
        CallTipRole,     // the call button's tooltip: "Call back" or "Number withheld"
        CallNameRole,    // the call button's accessible name: "Call back Ada", or "Number withheld"
        DescriptionRole, // the tile's accessible name: title, when, outcome
    };
    Q_ENUM(Role)

    HistoryModel(const CallHistory &history, const Scheduler &clock, NameLookup nameFor, QObject *parent = nullptr);

    bool missedOnly() const { return m_missedOnly; }
    void setMissedOnly(bool missedOnly);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows up to date with the history and tells the views to read
    // every row again (names, day texts).
    void refresh();

Q_SIGNALS:
    void missedOnlyChanged();
    void countChanged();

private:
    const CallHistory &m_history;
    const Scheduler &m_clock;
    NameLookup m_nameFor;
    bool m_missedOnly = false;
    QList<CallRecord> m_rows;
};

} // namespace tellwick
