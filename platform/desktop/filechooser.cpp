/*
 * Finds the XDG desktop portal on the session bus and asks it for one file through OpenFile. The
 * answer arrives later as a Response signal on a request object. The onResponse slot re-emits it
 * as answered, which chooseOne awaits. Each request's token comes from m_serial and fixes the
 * request path that the subscription listens on. choiceFrom turns the response code and result map
 * into an outcome, accepting only a local file URL.
 */
#include "desktop/filechooser.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <QCoro/QCoroSignal>

namespace tellwick {

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Request = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

std::unique_ptr<FileChooser> FileChooser::portal(QObject *parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return nullptr;
    // Both queries block until the bus replies.
    const bool running = bus.interface()->isServiceRegistered(Service).value();
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    // A service that is not running but is listed as activatable can be started by the bus on the
    // first call.
    if (!running && !activatable.contains(Service))
        return nullptr;
    return std::unique_ptr<FileChooser>(new FileChooser(parent));
}

FileChooser::Choice FileChooser::choiceFrom(uint response, const QVariantMap &results)
{
    if (response == 1)
        return {Cancelled, {}};
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    // Response 0 with no uris counts as cancelled; any code other than 0 or 1, such as 2, counts
    // as failed.
    if (response != 0 || uris.isEmpty())
        return {response == 0 ? Cancelled : Failed, {}};
    const QUrl file(uris.first());
    // Only the first URI is used, and a non-file URL gives Failed.
    return file.isLocalFile() ? Choice{Picked, file} : Choice{Failed, {}};
}

void FileChooser::onResponse(uint response, const QVariantMap &results)
{
    Q_EMIT answered(response, results);
}

QCoro::Task<FileChooser::Choice> FileChooser::chooseOne(QString title)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The portal answers on a request object named after our bus name and a
    // token of ours: listen there before asking, so the answer cannot come
    // first.
    const QString token = QStringLiteral("tellwick%1").arg(++m_serial);
    // A base service of ":1.42" becomes "1_42", so the first path ends in
    // "/request/1_42/tellwick1".
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = Path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus.connect(Service, requestPath, Request, QStringLiteral("Response"), this,
                SLOT(onResponse(uint, QVariantMap)));

    QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                      QStringLiteral("OpenFile"));
    const QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("multiple"), false}};
    // The empty string is the parent window identifier.
    ask << QString() << title << options;
    QDBusPendingCallWatcher watcher(bus.asyncCall(ask));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QDBusObjectPath> handle = watcher;
    if (handle.isError()) {
        // The subscription is removed when the call itself fails, since no Response will follow.
        bus.disconnect(Service, requestPath, Request, QStringLiteral("Response"), this,
                       SLOT(onResponse(uint, QVariantMap)));
        co_return Choice{Failed, {}};
    }
    // Resumes on the next answered emission from this object.
    const auto [response, results] = co_await qCoro(this, &FileChooser::answered);
    bus.disconnect(Service, requestPath, Request, QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    co_return choiceFrom(response, results);
}

} // namespace tellwick
