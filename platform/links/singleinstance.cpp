#include "links/singleinstance.h"

#include "store/storelock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <QCoro/QCoroLocalSocket>
#include <QCoro/QCoroTimer>

namespace tellwick::links {

namespace {
// A link is one line; anything longer is no link of ours.
constexpr qint64 MaxLink = 64 * 1024;
} // namespace

SingleInstance::SingleInstance(QString runtimeFolder, QObject *parent)
    : QObject(parent)
{
    if (runtimeFolder.isEmpty())
        runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    m_folder = runtimeFolder + QStringLiteral("/tellwick-softphone");
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/links");
}

QCoro::Task<SingleInstance::Role> SingleInstance::claim(QString link, std::chrono::milliseconds patience)
{
    QDir folder(m_folder);
    if (!folder.mkpath(QStringLiteral("."))
        || !QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        co_return Role::Alone;

    // "instance.lock", held as the store's lock is: the kernel drops it when
    // the program ends however it ends, and taking it writes nothing that
    // has to reach the disk before the window shows.
    if (std::shared_ptr<StoreLock> lock = StoreLock::acquire(m_folder + QStringLiteral("/instance"))) {
        m_lock = std::move(lock);
        QLocalServer::removeServer(socketPath());
        if (!m_server.listen(socketPath()))
            co_return Role::Alone;
        co_return Role::Primary;
    }
    if (co_await handOver(link, patience))
        co_return Role::HandedOver;
    co_return Role::Alone;
}

QCoro::Task<bool> SingleInstance::handOver(QString link, std::chrono::milliseconds patience)
{
    QPointer<SingleInstance> self(this);
    const QDeadlineTimer deadline(patience);
    // The running program may still be starting its listener: try again
    // until the deadline.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        const bool connected = co_await qCoro(socket).connectToServer(
            socketPath(), QIODevice::ReadWrite, std::chrono::milliseconds(deadline.remainingTime()));
        if (!self)
            co_return false;
        if (connected) {
            socket.write(link.toUtf8().replace('\n', ' ') + '\n');
            QByteArray answer;
            while (!answer.contains('\n') && !deadline.hasExpired()) {
                const QByteArray more =
                    co_await qCoro(socket).read(16, std::chrono::milliseconds(deadline.remainingTime()));
                if (more.isEmpty() && socket.state() != QLocalSocket::ConnectedState)
                    break;
                answer += more;
            }
            co_return answer.startsWith("ok\n");
        }
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(50);
        co_await pause;
        if (!self)
            co_return false;
    }
    co_return false;
}

void SingleInstance::serve()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        socket->setReadBufferSize(MaxLink);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= MaxLink)
                    socket->disconnectFromServer();
                return;
            }
            const QString link = QString::fromUtf8(socket->readLine(MaxLink)).trimmed();
            socket->write("ok\n");
            socket->disconnectFromServer();
            if (link.isEmpty())
                Q_EMIT activationRequested();
            else
                Q_EMIT linkReceived(link);
        });
    }
}

} // namespace tellwick::links
