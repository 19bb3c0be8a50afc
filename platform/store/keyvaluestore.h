#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tellwick {

// The per-user key-value store: one JSON file holding an object from store key
// to value. A value is a text (JSON string), a list of texts (JSON array of
// strings) or a real number (JSON number). Members of any other shape that
// are found in the file are kept as they are and read as missing.
//
// The file is read once, on first use (synchronously, on the calling thread);
// reads then come from memory. Every change is applied to memory at once and
// written to disk atomically (temporary file in the same folder, written,
// fsync'ed, renamed over the old one; file mode 0600, folders created 0700) by
// one worker thread. Changes made while a write is under way are coalesced:
// the worker always writes the newest state, never an older one after a newer
// one. An unreadable or corrupt file is set aside (renamed to "<file>.corrupt",
// replacing an earlier one) and the store starts empty: it never crashes and
// never blocks the next write. So is a file larger than kMaxFileBytes (it is
// not read at all) and one whose values nest deeper than our records do; a
// change that would make the file larger than that is not written.
//
// One process owns the file: the store takes its StoreLock when it is made
// and keeps it for its life. Only the owner writes the file, and it removes
// the temporary files a crash of an earlier owner left behind. A store that
// could not take the lock (another process owns the file) still reads it, but
// writes nothing: its writes complete with false (ownsFile() says so).
//
// Every operation completes, on the thread the store lives in (through its
// event loop), never on the worker. A read of a missing key, or of a value of
// another kind, gives nullopt. A write completes once its state (or a newer
// one) is on disk and tells whether that write succeeded; memory keeps the new
// value either way. A task may be dropped without awaiting it: the change is
// still made and written. Use the store from its own thread only.
class KeyValueStore : public QObject
{
    Q_OBJECT
public:
    // A store file larger than this is set aside unread.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    explicit KeyValueStore(const QString &filePath = defaultPath(), QObject *parent = nullptr);
    // Waits for the last write. Tasks still waiting for a write complete
    // afterwards from the event loop, so nothing runs inside the destructor;
    // when the store goes after the event loop has ended, run
    // QCoreApplication::sendPostedEvents() once more to complete them.
    ~KeyValueStore() override;

    // $XDG_CONFIG_HOME/tellwick-softphone/store.json, with XDG_CONFIG_HOME
    // defaulting to ~/.config (a relative or empty XDG_CONFIG_HOME is ignored).
    static QString defaultPath();
    QString filePath() const;
    // Whether this store holds the file's lock and so writes it; when not,
    // why (another process owns it, or the lock file cannot be made).
    bool ownsFile() const;
    QString ownershipProblem() const;

    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<std::optional<QStringList>> getStringList(QString key);
    QCoro::Task<std::optional<double>> getDouble(QString key);

    QCoro::Task<bool> setString(QString key, QString value);
    QCoro::Task<bool> setStringList(QString key, QStringList value);
    // A value that JSON cannot hold (NaN, infinity) is refused: false, and
    // nothing changes.
    QCoro::Task<bool> setDouble(QString key, double value);
    // Removing a key that is not there succeeds.
    QCoro::Task<bool> remove(QString key);

    // Blocks until every change made so far is on disk; true when the last
    // write succeeded. For shut-down and tests. Waiting tasks still complete
    // through the event loop, not inside flush().
    bool flush();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace tellwick
