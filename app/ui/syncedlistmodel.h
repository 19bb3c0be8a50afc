#pragma once

#include <QAbstractListModel>
#include <QList>

namespace tellwick {

// A list model that shows a copy of a list and brings it up to date by rows:
// rows that stay keep their place, so a view keeps its scroll position and
// its focus when one row comes or goes. The lists only ever gain or lose
// rows in place (a history gets a record at the top or loses one, a filter
// hides some, a sorted phone book moves a renamed entry), so a merge that
// looks ahead for the nearer of the two rows it compares is enough.
class SyncedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Makes `shown` equal to `wanted`, announcing each removed and inserted
    // run of rows, then tells the views that every row's data may have
    // changed (a row's neighbours can change what it shows).
    template<typename T>
    void syncRows(QList<T> &shown, const QList<T> &wanted)
    {
        qsizetype row = 0; // rows before this one already match `wanted`
        while (row < wanted.size() || row < shown.size()) {
            if (row >= shown.size()) {
                insertRun(shown, wanted, row, wanted.size());
                break;
            }
            if (row >= wanted.size()) {
                removeRun(shown, row, shown.size());
                break;
            }
            if (shown[row] == wanted[row]) {
                ++row;
                continue;
            }
            // Either rows were inserted before the shown row (it comes later
            // in `wanted`) or rows were removed before the wanted one (it
            // comes later in `shown`): take the shorter step.
            const qsizetype inWanted = wanted.indexOf(shown[row], row);
            const qsizetype inShown = shown.indexOf(wanted[row], row);
            if (inShown >= 0 && (inWanted < 0 || inShown - row < inWanted - row)) {
                removeRun(shown, row, inShown);
            } else if (inWanted >= 0) {
                insertRun(shown, wanted, row, inWanted);
                row = inWanted;
            } else {
                qsizetype end = row + 1; // the shown row is not wanted at all
                while (end < shown.size() && wanted.indexOf(shown[end], row) < 0)
                    ++end;
                removeRun(shown, row, end);
            }
        }
        if (!shown.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(shown.size() - 1)));
    }

private:
    template<typename T>
    void insertRun(QList<T> &shown, const QList<T> &wanted, qsizetype from, qsizetype to)
    {
        beginInsertRows({}, int(from), int(to - 1));
        for (qsizetype i = from; i < to; ++i)
            shown.insert(i, wanted[i]);
        endInsertRows();
    }

    template<typename T>
    void removeRun(QList<T> &shown, qsizetype from, qsizetype to)
    {
        beginRemoveRows({}, int(from), int(to - 1));
        shown.remove(from, to - from);
        endRemoveRows();
    }
};

// A SyncedListModel that keeps its rows itself: their count, the rows, and
// the step that brings them up to date. Subclasses add their roles and the
// countChanged signal (a template cannot declare signals).
template<typename Row>
class RowListModel : public SyncedListModel
{
public:
    using SyncedListModel::SyncedListModel;

    int count() const { return int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }

protected:
    // Makes the rows `wanted` (see syncRows); true when their number changed.
    bool syncTo(const QList<Row> &wanted)
    {
        const int before = count();
        syncRows(m_rows, wanted);
        return count() != before;
    }

    QList<Row> m_rows;
};

} // namespace tellwick
