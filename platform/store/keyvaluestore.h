#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

// The per-user key-value store: one JSON file holding an object from store key
// to value. A value is a text (JSON string), a list of texts (JSON array of
// strings) or a real number (JSON number).
//
// The file is read once, on first use; reads then come from memory. Every
// change is written to disk atomically (temporary file in the same folder,
// flushed, renamed over the old one), off the UI thread, with later changes
// superseding queued ones, so the file always holds a complete, recent state.
// An unreadable or corrupt file is set aside (renamed with a ".corrupt" suffix)
// and the store starts empty: it never crashes and never blocks the next write.
//
// Every operation completes; a read of a missing key, or of a value of another
// kind, gives nullopt; a write reports whether it reached the disk.
class KeyValueStore : public QObject
{
    Q_OBJECT
public:
    explicit KeyValueStore(const QString &filePath = defaultPath(), QObject *parent = nullptr);
    ~KeyValueStore() override; // waits for the last write

    // $XDG_CONFIG_HOME/tellwick-softphone/store.json, with XDG_CONFIG_HOME
    // defaulting to ~/.config.
    static QString defaultPath();
    QString filePath() const;

    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<std::optional<QStringList>> getStringList(QString key);
    QCoro::Task<std::optional<double>> getDouble(QString key);

    QCoro::Task<bool> setString(QString key, QString value);
    QCoro::Task<bool> setStringList(QString key, QStringList value);
    QCoro::Task<bool> setDouble(QString key, double value);
    // Removing a key that is not there succeeds.
    QCoro::Task<bool> remove(QString key);

    // Blocks until every change made so far is on disk; true when the last
    // write succeeded. For shut-down and tests.
    bool flush();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace tellwick
