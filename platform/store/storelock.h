#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace tellwick {

// One process at a time owns a store file: it holds an advisory lock (flock)
// on "<store file>.lock" for as long as it uses the store, and only the owner
// writes the file. The kernel drops the lock when its process ends, however
// it ends, so a crash never leaves the store locked.
class StoreLock
{
public:
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // Takes the lock of the store file `storePath` without waiting (creating
    // its folder, 0700, when missing). Stores of one process on the same file
    // share one lock. nullptr when another process holds it or the lock file
    // cannot be made; `whyNot` then says which.
    static std::shared_ptr<StoreLock> acquire(const QString &storePath, QString *whyNot = nullptr);

    // Whether another process holds the lock of `storePath`, and then its
    // process id when it wrote one (0 when unknown). Leaves the lock free.
    struct Holder {
        qint64 pid = 0;
    };
    static std::optional<Holder> heldElsewhere(const QString &storePath);

    static QString lockPath(const QString &storePath) { return storePath + QStringLiteral(".lock"); }

private:
    explicit StoreLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace tellwick
