#include "store/storelock.h"
#include "store/storepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cerrno>
#include <cstring>
#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tellwick {

namespace {

#ifdef Q_OS_UNIX

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Opens (creating, 0600) the lock file of `storePath`; -1 and the reason
// when that fails.
int openLockFile(const QString &storePath, QString *error)
{
    const QString dir = QFileInfo(storePath).absolutePath();
    if (!QFileInfo(dir).isDir()) {
        const QString clean = QDir::cleanPath(dir);
        QStringList missing;
        for (QString at = clean; !at.isEmpty() && !QFileInfo(at).exists();) {
            missing.prepend(at);
            const QString up = QFileInfo(at).path();
            if (up == at)
                break;
            at = up;
        }
        for (const QString &folder : std::as_const(missing))
            if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
                *error = QStringLiteral("cannot create %1: %2").arg(folder, errnoText(errno));
                return -1;
            }
    }
    const QByteArray path = QFile::encodeName(StoreLock::lockPath(storePath));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        *error = QStringLiteral("cannot open %1: %2").arg(StoreLock::lockPath(storePath), errnoText(errno));
    return fd;
}

qint64 pidIn(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    return QByteArray(text, int(n)).trimmed().toLongLong();
}

#endif

// The locks this process holds, by the store file's absolute path.
std::mutex s_mutex;
QMap<QString, std::weak_ptr<StoreLock>> s_held;

} // namespace

QString defaultStorePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tellwick-softphone/store.json");
}

StoreLock::~StoreLock()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
#endif
}

std::shared_ptr<StoreLock> StoreLock::acquire(const QString &storePath, QString *whyNot)
{
    const QString key = QFileInfo(storePath).absoluteFilePath();
    std::lock_guard guard(s_mutex);
    if (std::shared_ptr<StoreLock> held = s_held.value(key).lock())
        return held;
#ifdef Q_OS_UNIX
    QString error;
    const int fd = openLockFile(storePath, &error);
    if (fd < 0) {
        if (whyNot)
            *whyNot = error;
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        const qint64 pid = pidIn(fd);
        ::close(fd);
        if (whyNot)
            *whyNot = err == EWOULDBLOCK
                          ? (pid > 0 ? QStringLiteral("the store is in use by process %1").arg(pid)
                                     : QStringLiteral("the store is in use by another process"))
                          : QStringLiteral("cannot lock %1: %2").arg(lockPath(storePath), errnoText(err));
        return nullptr;
    }
    // Who holds it, for the message another start shows.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    std::shared_ptr<StoreLock> lock(new StoreLock(fd));
#else
    std::shared_ptr<StoreLock> lock(new StoreLock(-1));
#endif
    s_held.insert(key, lock);
    return lock;
}

std::optional<StoreLock::Holder> StoreLock::heldElsewhere(const QString &storePath)
{
#ifdef Q_OS_UNIX
    {
        std::lock_guard guard(s_mutex);
        if (!s_held.value(QFileInfo(storePath).absoluteFilePath()).expired())
            return std::nullopt; // this process holds it
    }
    const int fd = ::open(QFile::encodeName(lockPath(storePath)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt; // never locked
    std::optional<Holder> holder;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        holder = Holder{pidIn(fd)};
    ::close(fd); // releases the probe's lock, if it took one
    return holder;
#else
    Q_UNUSED(storePath)
    return std::nullopt;
#endif
}

} // namespace tellwick
