#include "store/keyvaluestore.h"

#include "core/jsonutil.h"
#include "store/storelock.h"
#include "store/storepath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <cmath>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

Q_LOGGING_CATEGORY(lcStore, "tellwick.store")

namespace tellwick {

using json::Json;

namespace {

#ifdef Q_OS_UNIX

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Creates every missing folder of `dir`, each readable by the user only.
bool makeFolders(const QString &dir, QString *error)
{
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    QStringList missing;
    QString at = clean;
    while (!at.isEmpty() && !QFileInfo(at).exists()) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    for (const QString &folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot create %1: %2").arg(folder, errnoText(errno));
            return false;
        }
    }
    if (!QFileInfo(clean).isDir()) {
        *error = QStringLiteral("%1 is not a folder").arg(clean);
        return false;
    }
    return true;
}

bool writeAll(int fd, const std::string &bytes)
{
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Replaces `path` with `bytes` so that a reader (or a crash) only ever sees
// the old file or the new one, complete.
bool writeAtomically(const QString &path, const std::string &bytes, QString *error)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!makeFolders(dir, error))
        return false;

    QByteArray temp = QFile::encodeName(path + QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // created 0600
    if (fd < 0) {
        *error = QStringLiteral("cannot create a temporary file in %1: %2").arg(dir, errnoText(errno));
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        *error = QStringLiteral("cannot write %1: %2").arg(path, errnoText(err));
        return false;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Temporary files of writes that a crash cut short: "<file>.tmp-XXXXXX".
// Only the owner of the file calls this, so no write of another process is
// under way.
void removeStaleTemporaries(const QString &path)
{
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    const QString prefix = info.fileName() + QStringLiteral(".tmp-");
    const QStringList names = dir.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (::unlink(QFile::encodeName(dir.filePath(name)).constData()) == 0)
            qCInfo(lcStore) << "Removed" << dir.filePath(name) << "left by an interrupted write";
    }
}

bool setAside(const QString &path, const QString &aside, QString *error)
{
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        *error = errnoText(errno);
        return false;
    }
    return true;
}

#else

bool writeAtomically(const QString &path, const std::string &bytes, QString *error)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    QSaveFile file(path); // temporary file, flushed to disk, then renamed
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void removeStaleTemporaries(const QString &path)
{
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    for (const QString &name : dir.entryList({info.fileName() + QStringLiteral(".tmp-??????")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

bool setAside(const QString &path, const QString &aside, QString *error)
{
    QFile::remove(aside);
    QFile file(path);
    if (!file.rename(aside)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

#endif

} // namespace

class KeyValueStore::Private
{
public:
    struct Waiter {
        quint64 generation = 0;
        std::coroutine_handle<> handle;
        bool *result = nullptr;
    };
    struct Ready {
        std::coroutine_handle<> handle;
        bool *result = nullptr;
        bool ok = false;
    };

    // Suspends a write task until the worker has written its generation.
    struct WriteAwaiter {
        Private *d;
        quint64 generation;
        bool result = false;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { d->waiters.push_back({generation, h, &result}); }
        bool await_resume() const noexcept { return result; }
    };

    Private(KeyValueStore *owner, QString file) : q(owner), path(std::move(file)) { takeLock(false); }

    // Thread of the store only. Takes the file's lock unless it is held;
    // creates the store's folder for it only when `forWrite` (a store that
    // is only read creates nothing).
    void takeLock(bool forWrite);

    // Thread of the store only.
    void ensureLoaded();
    const Json *find(const QString &key);
    WriteAwaiter change(const std::function<void(Json &)> &edit);
    void deliverCompleted();
    std::vector<Ready> takeReady();
    void shutDown();

    // Worker thread only.
    void run();

    KeyValueStore *const q;
    const QString path;
    bool loaded = false;
    std::vector<Waiter> waiters;

    // Shared with the worker; guarded by `mutex`. The store's thread is the
    // only one that changes `values`, and it does so under the lock; the
    // worker only reads it under the lock.
    std::mutex mutex;
    std::condition_variable wake;    // the worker waits here for work
    std::condition_variable written; // flush() waits here
    Json values = Json::object();
    // The file's lock; null until taken, and while another process owns the
    // file (lockProblem says why). Set by the store's thread under the lock.
    std::shared_ptr<StoreLock> lock;
    QString lockProblem;
    quint64 requested = 0; // newest generation of `values` that must reach the disk
    quint64 done = 0;      // newest generation the worker has finished with
    bool lastOk = true;
    bool stopping = false;
    std::deque<std::pair<quint64, bool>> completed; // not yet handed to the waiting tasks
    std::thread worker;
};

void KeyValueStore::Private::takeLock(bool forWrite)
{
    if (lock || (!forWrite && !QFileInfo(QFileInfo(path).absolutePath()).isDir()))
        return;
    QString problem;
    std::shared_ptr<StoreLock> taken = StoreLock::acquire(path, &problem);
    if (!taken && problem != lockProblem)
        qCWarning(lcStore).noquote() << "The store file" << path << "is not ours to write (" + problem
                                            + "); changes stay in memory";
    if (taken)
        removeStaleTemporaries(path); // no write of another process is under way
    std::lock_guard guard(mutex);
    lock = std::move(taken);
    lockProblem = problem;
}

void KeyValueStore::Private::ensureLoaded()
{
    if (loaded)
        return;
    loaded = true;
    takeLock(false);

    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;

    QFile file(path);
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else if (file.size() > kMaxFileBytes) {
        problem = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
    } else {
        // At most one byte past the limit, should the file grow meanwhile.
        const QByteArray bytes = file.read(kMaxFileBytes + 1);
        if (file.error() != QFileDevice::NoError) {
            problem = file.errorString();
        } else if (bytes.size() > kMaxFileBytes) {
            problem = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        } else if (!json::nestsAtMost(std::string_view(bytes.constData(), size_t(bytes.size())))) {
            problem = QStringLiteral("nested too deeply");
        } else {
            Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, /*allow_exceptions=*/false);
            if (parsed.is_discarded())
                problem = QStringLiteral("not JSON");
            else if (!parsed.is_object())
                problem = QStringLiteral("not a JSON object");
            else
                values = std::move(parsed);
        }
    }
    if (problem.isEmpty())
        return;
    if (!lock) {
        // Not ours to move aside: its owner will.
        qCWarning(lcStore) << "The store file" << path << "could not be read (" << problem << "); the store starts empty";
        return;
    }

    const QString aside = path + QStringLiteral(".corrupt");
    QString error;
    if (setAside(path, aside, &error))
        qCWarning(lcStore) << "The store file" << path << "could not be read (" << problem << "); it was moved to"
                           << aside << "and the store starts empty";
    else
        qCWarning(lcStore) << "The store file" << path << "could not be read (" << problem << ") nor set aside ("
                           << error << "); the store starts empty";
}

const Json *KeyValueStore::Private::find(const QString &key)
{
    ensureLoaded();
    const auto it = values.find(json::utf8(key));
    return it == values.end() ? nullptr : &*it;
}

KeyValueStore::Private::WriteAwaiter KeyValueStore::Private::change(const std::function<void(Json &)> &edit)
{
    ensureLoaded();
    takeLock(true);
    quint64 generation;
    {
        std::lock_guard lock(mutex);
        edit(values);
        generation = ++requested;
        if (!worker.joinable())
            worker = std::thread([this] { run(); });
    }
    wake.notify_one();
    return WriteAwaiter{this, generation};
}

void KeyValueStore::Private::run()
{
    for (;;) {
        std::string bytes;
        quint64 generation;
        bool owned = false;
        QString error;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || requested > done; });
            if (requested == done)
                return; // stopping, and everything is written
            generation = requested;
            owned = bool(this->lock);
            error = lockProblem;
            if (owned)
                bytes = values.dump(-1, ' ', false, Json::error_handler_t::replace);
        }

        bool ok = false;
        if (!owned)
            error = QStringLiteral("not written: ") + error;
        else if (qint64(bytes.size()) > kMaxFileBytes)
            error = QStringLiteral("the store would be larger than %1 bytes").arg(kMaxFileBytes);
        else
            ok = writeAtomically(path, bytes, &error);
        if (!ok)
            qCWarning(lcStore) << "Could not write the store file:" << error;

        {
            std::lock_guard lock(mutex);
            done = generation;
            lastOk = ok;
            completed.emplace_back(generation, ok);
        }
        written.notify_all();
        // Hand the result to the store's thread; the destructor joins this
        // thread before the store object goes away, so `q` is alive here.
        QMetaObject::invokeMethod(
            q, [this] { deliverCompleted(); }, Qt::QueuedConnection);
    }
}

std::vector<KeyValueStore::Private::Ready> KeyValueStore::Private::takeReady()
{
    std::deque<std::pair<quint64, bool>> results;
    {
        std::lock_guard lock(mutex);
        results.swap(completed);
    }
    std::vector<Ready> ready;
    for (const auto &[generation, ok] : results) {
        auto it = waiters.begin();
        while (it != waiters.end()) {
            if (it->generation <= generation) {
                ready.push_back({it->handle, it->result, ok});
                it = waiters.erase(it);
            } else {
                ++it;
            }
        }
    }
    return ready;
}

void KeyValueStore::Private::deliverCompleted()
{
    // A resumed task may make new changes or even delete the store: only the
    // local list is used once resuming starts.
    const std::vector<Ready> ready = takeReady();
    for (const Ready &r : ready) {
        *r.result = r.ok;
        r.handle.resume();
    }
}

void KeyValueStore::Private::shutDown()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    if (worker.joinable())
        worker.join();
}

KeyValueStore::KeyValueStore(const QString &filePath, QObject *parent)
    : QObject(parent),
      d(std::make_unique<Private>(this, filePath))
{}

KeyValueStore::~KeyValueStore()
{
    d->shutDown();
    // The queued deliveries die with this object; hand their results over
    // now and resume the tasks from the event loop, outside this destructor.
    // A store destroyed after the event loop has ended needs one more
    // QCoreApplication::sendPostedEvents() for that, or its waiting tasks
    // stay suspended until the process ends. Without an application object
    // there is no event loop at all, and they complete right here.
    std::vector<Private::Ready> ready = d->takeReady();
    for (const Private::Waiter &w : d->waiters) // not expected: every generation was written
        ready.push_back({w.handle, w.result, false});
    d->waiters.clear();
    if (ready.empty())
        return;
    auto resumeAll = [ready = std::move(ready)] {
        for (const Private::Ready &r : ready) {
            *r.result = r.ok;
            r.handle.resume();
        }
    };
    if (QCoreApplication::instance())
        QTimer::singleShot(0, std::move(resumeAll));
    else
        resumeAll();
}

QString KeyValueStore::defaultPath()
{
    return defaultStorePath();
}

QString KeyValueStore::filePath() const
{
    return d->path;
}

bool KeyValueStore::ownsFile() const
{
    std::lock_guard guard(d->mutex);
    return bool(d->lock);
}

QString KeyValueStore::ownershipProblem() const
{
    std::lock_guard guard(d->mutex);
    return d->lockProblem;
}

QCoro::Task<std::optional<QString>> KeyValueStore::getString(QString key)
{
    const Json *v = d->find(key);
    if (!v || !v->is_string())
        co_return std::nullopt;
    co_return json::qstr(v->get<std::string>());
}

QCoro::Task<std::optional<QStringList>> KeyValueStore::getStringList(QString key)
{
    const Json *v = d->find(key);
    if (!v || !v->is_array())
        co_return std::nullopt;
    QStringList list;
    list.reserve(qsizetype(v->size()));
    for (const Json &item : *v) {
        if (!item.is_string())
            co_return std::nullopt;
        list.append(json::qstr(item.get<std::string>()));
    }
    co_return list;
}

QCoro::Task<std::optional<double>> KeyValueStore::getDouble(QString key)
{
    const Json *v = d->find(key);
    if (!v || !v->is_number())
        co_return std::nullopt;
    co_return v->get<double>();
}

QCoro::Task<bool> KeyValueStore::setString(QString key, QString value)
{
    co_return co_await d->change([&](Json &values) { values[json::utf8(key)] = json::utf8(value); });
}

QCoro::Task<bool> KeyValueStore::setStringList(QString key, QStringList value)
{
    co_return co_await d->change([&](Json &values) {
        Json list = Json::array();
        for (const QString &item : std::as_const(value))
            list.push_back(json::utf8(item));
        values[json::utf8(key)] = std::move(list);
    });
}

QCoro::Task<bool> KeyValueStore::setDouble(QString key, double value)
{
    if (!std::isfinite(value))
        co_return false;
    co_return co_await d->change([&](Json &values) { values[json::utf8(key)] = value; });
}

QCoro::Task<bool> KeyValueStore::remove(QString key)
{
    co_return co_await d->change([&](Json &values) { values.erase(json::utf8(key)); });
}

bool KeyValueStore::flush()
{
    std::unique_lock lock(d->mutex);
    const quint64 target = d->requested;
    d->written.wait(lock, [&] { return d->done >= target; });
    return d->lastOk;
}

} // namespace tellwick
