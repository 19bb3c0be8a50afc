#include "line/lineconnection.h"

#include "shell/accountstore.h"
#include "shell/activitylog.h"
#include "shell/dialerpagestate.h"
#include "sip/sipuseragent.h"

namespace tellwick {

LineConnection::LineConnection(DialerPageState &root, const QString &serviceHost, QObject *parent)
    : QObject(parent)
    , m_root(root)
    , m_ua(std::make_unique<SipUserAgent>())
    , m_server(QStringLiteral("wss://") + serviceHost + QStringLiteral("/sipws"))
    , m_uri(QStringLiteral("sip:1001@") + serviceHost)
    , m_user(QStringLiteral("1001"))
{
    for (TextField *f : {&m_uri, &m_user, &m_password})
        QObject::connect(f, &TextField::textChanged, this, &LineConnection::accountChanged);
}

LineConnection::~LineConnection() = default;

void LineConnection::setManualSignIn(bool manual)
{
    if (manual == m_manualSignIn)
        return;
    m_manualSignIn = manual;
    Q_EMIT changed();
}

void LineConnection::setRegistered(bool registered)
{
    if (registered == m_registered)
        return;
    m_registered = registered;
    Q_EMIT changed();
    Q_EMIT accountChanged(); // the screen choice depends on it
}

void LineConnection::setConnecting(bool connecting)
{
    if (connecting == m_connecting)
        return;
    m_connecting = connecting;
    Q_EMIT changed();
}

void LineConnection::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT changed();
}

bool LineConnection::hasAccount() const
{
    return !m_uri.text().trimmed().isEmpty() && !m_user.text().trimmed().isEmpty() && !m_password.text().isEmpty();
}

QCoro::Task<> LineConnection::connect()
{
    co_return;
}

QCoro::Task<> LineConnection::saveAccount()
{
    QPointer<DialerPageState> root(&m_root);
    const bool ok = co_await m_root.accounts().save(
        AccountFields{m_server.text(), m_uri.text(), m_user.text(), m_password.text()});
    if (!ok && root)
        root->log()->write(QStringLiteral("Could not save credentials on this device."));
}

QCoro::Task<> LineConnection::restoreAccount()
{
    QPointer<DialerPageState> root(&m_root);
    const std::optional<AccountFields> account = co_await m_root.accounts().restore();
    if (!account || !root || !root->mounted())
        co_return;
    m_server.setText(account->server);
    m_uri.setText(account->uri);
    m_user.setText(account->user);
    m_password.setText(account->password);
}

void LineConnection::release()
{
    m_idleReconnect.cancel();
    for (TextField *f : {&m_server, &m_uri, &m_user, &m_password})
        f->release();
}

} // namespace tellwick
