// A list model that follows its list row by row: from any list to any other
// it ends equal to the new list, announces every step to the views in a way
// they can follow (QAbstractItemModelTester), never resets, and keeps the
// rows that stay (their persistent indexes follow them).

#include "ui/syncedlistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace tellwick;

namespace {

class Letters : public SyncedListModel
{
public:
    explicit Letters(const QString &letters) { set(letters); }
    void set(const QString &letters)
    {
        QList<QChar> wanted(letters.begin(), letters.end());
        syncRows(m_rows, wanted);
    }
    QString shown() const { return QString(m_rows.constData(), m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole && index.isValid() ? QVariant(QString(m_rows[index.row()])) : QVariant();
    }

private:
    QList<QChar> m_rows;
};

} // namespace

class TestSyncedListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sync_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("kept");  // the rows that stay, without being removed and inserted again
        QTest::addColumn<int>("inserts");   // runs of rows inserted
        QTest::addColumn<int>("removes");   // runs of rows removed

        QTest::newRow("one at the top") << "bcd" << "abcd" << "bcd" << 1 << 0;
        QTest::newRow("one at the top, the oldest trimmed") << "bcde" << "abcd" << "bcd" << 1 << 1;
        QTest::newRow("one from the middle") << "abcd" << "abd" << "abd" << 0 << 1;
        QTest::newRow("a filter hides some") << "abcdef" << "bdf" << "bdf" << 0 << 3;
        QTest::newRow("the filter lifted") << "bdf" << "abcdef" << "bdf" << 3 << 0;
        QTest::newRow("a renamed entry moves down") << "abcd" << "bcda" << "bcd" << 1 << 1;
        QTest::newRow("a renamed entry moves up") << "abcd" << "dabc" << "abc" << 1 << 1;
        QTest::newRow("a renamed entry changes") << "abcd" << "bcxd" << "bcd" << 1 << 1;
        QTest::newRow("emptied") << "abc" << "" << "" << 0 << 1;
        QTest::newRow("filled") << "" << "abc" << "" << 1 << 0;
        QTest::newRow("twins") << "aab" << "aba" << "aa" << 1 << 1;
        QTest::newRow("unchanged") << "abc" << "abc" << "abc" << 0 << 0;
    }

    void sync()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, kept);
        QFETCH(int, inserts);
        QFETCH(int, removes);
        Letters model(before);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QList<QPersistentModelIndex> rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << QPersistentModelIndex(model.index(row));

        model.set(after);
        QCOMPARE(model.shown(), after);
        QCOMPARE(inserted.count(), inserts);
        QCOMPARE(removed.count(), removes);
        QCOMPARE(resets.count(), 0);
        QString stayed;
        for (const QPersistentModelIndex &index : rows) {
            if (index.isValid())
                stayed += index.data().toString();
        }
        QCOMPARE(stayed, kept);
    }
};

QTEST_MAIN(TestSyncedListModel)
#include "tst_syncedlistmodel.moc"
