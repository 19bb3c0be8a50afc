#include "chat/chatfileread.h"

#include "chat/chatfiletypes.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tellwick::chat {

namespace {

PickedFile readNow(const QString &path)
{
    PickedFile out;
    // The last element of the path, whichever separator it uses.
    out.name = path.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    const auto refuse = [&out](const QString &why) {
        out.bytes.clear();
        out.refusal = why;
        return out;
    };
    const QString unreadable = QStringLiteral("Could not read ") + out.name + QLatin1Char('.');
    const QString notAFile = out.name + QStringLiteral(" is not a file that can be sent.");
    if (path.isEmpty())
        return refuse(unreadable);

    QFile file;
#ifdef Q_OS_UNIX
    // Opened without waiting (a FIFO's open would wait for a writer), then
    // checked on the descriptor itself, so that nothing can be swapped in
    // between the check and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(unreadable);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(notAFile);
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(unreadable);
    }
#else
    if (!QFileInfo(path).isFile())
        return refuse(notAFile);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(unreadable);
#endif
    if (file.isSequential())
        return refuse(notAFile);
    const qint64 size = file.size();
    if (const std::optional<QString> refusal = fileRefusal(out.name, size))
        return refuse(*refusal);
    // One byte more than the limit tells a file that grew past it meanwhile.
    out.bytes = file.read(FileLimit + 1);
    if (file.error() != QFileDevice::NoError || out.bytes.size() != size)
        return refuse(out.bytes.size() > FileLimit ? *fileRefusal(out.name, out.bytes.size()) : unreadable);
    return out;
}

} // namespace

QCoro::Task<PickedFile> readForSending(QString path)
{
    auto promise = std::make_shared<QPromise<PickedFile>>();
    QFuture<PickedFile> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        promise->addResult(readNow(path));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace tellwick::chat
