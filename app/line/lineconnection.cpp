/*
 * Keeps one SIP line: the sign-in text fields, the user agent built in the constructor, and the
 * status text shown for the line. connect() reads the fields, starts the user agent and then saves
 * the account. Registration results arrive later through registrationEvent(), which sets the
 * registered, connecting and status values. restoreAccount() fills the fields from the account
 * store and reconnects once all four are filled; signOut() disconnects, forgets the stored account
 * and empties the fields. Each coroutine holds a QPointer to the object and stops after any
 * co_await that finds it gone.
 */
#include "line/lineconnection.h"

#include "media/peerconnection.h"
#include "records/accountstore.h"
#include "push/lineservice.h"
#include "sip/sipuseragent.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace tellwick {

LineConnection::LineConnection(Scheduler &clock, MediaBackend &media, AccountStore &accounts, LogWriter log,
                               MountedCheck mounted, BusyCheck callUp, const QString &serviceHost, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_accounts(accounts)
    , m_log(std::move(log))
    , m_mounted(std::move(mounted))
    , m_callUp(std::move(callUp))
    , m_ua(std::make_unique<SipUserAgent>(clock, media))
    , m_server(QStringLiteral("wss://") + serviceHost + QStringLiteral("/sipws"))
    , m_uri(QStringLiteral("sip:1001@") + serviceHost)
    , m_user(QStringLiteral("1001"))
{
    // Only the three fields that hasAccount() reads announce edits through accountChanged; the
    // server field is not part of that test.
    for (TextField *f : {&m_uri, &m_user, &m_password})
        QObject::connect(f, &TextField::textChanged, this, &LineConnection::accountChanged);
}

LineConnection::~LineConnection() = default;

void LineConnection::setManualSignIn(bool manual)
{
    // Every setter returns early on an unchanged value, so changed() fires only on a real change.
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

// status() shows this text whenever it is non-empty, so setting an empty string brings back the
// connection's own status.
void LineConnection::setCallStatus(const QString &status)
{
    if (status == m_callStatus)
        return;
    m_callStatus = status;
    Q_EMIT changed();
}

bool LineConnection::hasAccount() const
{
    // The password is not trimmed, so a password made only of spaces still counts as filled in.
    return !m_uri.text().trimmed().isEmpty() && !m_user.text().trimmed().isEmpty() && !m_password.text().isEmpty();
}

QCoro::Task<> LineConnection::connect()
{
    const QString server = m_server.text().trimmed();
    const QString uri = m_uri.text().trimmed();
    const QString user = m_user.text().trimmed();
    // Unlike hasAccount(), this check includes the server and leaves out the password.
    if (server.isEmpty() || uri.isEmpty() || user.isEmpty()) {
        setStatus(QStringLiteral("Fill in the server, SIP address and user"));
        co_return;
    }
    // The first connect marks the account as in use, which lets the screen leave sign-in.
    if (!m_accountInUse) {
        m_accountInUse = true;
        Q_EMIT accountChanged();
    }
    // The SIP address and user joined by a newline identify the line. The first connect stores it
    // without a signal; connecting later as another user, such as 1002 after 1001, emits
    // lineChanged.
    const QString line = uri + u'\n' + user;
    if (line != m_lineInUse) {
        const bool changedLine = !m_lineInUse.isEmpty();
        m_lineInUse = line;
        if (changedLine)
            Q_EMIT lineChanged();
    }
    setConnecting(true);
    setStatus(QStringLiteral("Connecting…"));

    SipSettings settings;
    settings.webSocketUrl = server;
    settings.sipUri = uri;
    settings.authUser = user;
    settings.password = m_password.text();
    // With a known push token, the registration's contact carries the provider and token so the
    // server can wake this phone. This marks push as armed, which the idle reconnect checks.
    if (m_pushToken) {
        settings.contactParams = {{QStringLiteral("pn-provider"), QStringLiteral("fcm")},
                                  {QStringLiteral("pn-prid"), *m_pushToken},
                                  {QStringLiteral("pn-param"), QStringLiteral("ombuofra-omibwzwoq-dras")}};
        m_pushArmed = true;
        m_log(QStringLiteral("Push armed — this phone can be woken with the app closed"));
    }

    // An empty string from start() means the user agent started; any other text is the error.
    const QString error = m_ua->start(settings);
    if (!error.isEmpty()) {
        m_log(QStringLiteral("Connect failed: ") + error);
        // A plain ws:// server elsewhere would see the digest answers: say so.
        setStatus(WebSocketTransport::isInsecure(QUrl(server))
                      ? QStringLiteral("Could not connect: the server address must start with wss://")
                      : QStringLiteral("Could not connect"));
        // The failure is final here, so connecting is cleared at once; after a successful start it
        // stays set until registrationEvent() clears it.
        setConnecting(false);
        co_return;
    }
    // The account is saved only after the user agent has started with it.
    co_await saveAccount();
}

void LineConnection::connectLine()
{
    connect();
}

void LineConnection::registrationEvent(RegistrationState state, const QString &cause)
{
    switch (state) {
    case RegistrationState::Registered:
        // The logger captures a QPointer, so line-service log lines that arrive after this object
        // is gone are dropped.
        lineservice::startLineService([self = QPointer<LineConnection>(this)](const QString &line) {
            if (self)
                self->m_log(line);
        });
        m_log(QStringLiteral("Registered with the SIP server"));
        Q_EMIT registeredWithServer();
        setRegistered(true);
        setConnecting(false);
        setStatus(QStringLiteral("Registered"));
        break;
    // Unregistering leaves the connecting flag unchanged; only Registered and RegistrationFailed
    // clear it.
    case RegistrationState::Unregistered:
        m_log(QStringLiteral("Unregistered"));
        setRegistered(false);
        setStatus(QStringLiteral("Not registered"));
        break;
    case RegistrationState::RegistrationFailed:
        m_log(QStringLiteral("Registration failed: ") + (cause.isEmpty() ? QStringLiteral("unknown") : cause));
        setRegistered(false);
        setConnecting(false);
        setStatus(QStringLiteral("Registration failed"));
        break;
    }
}

// Chat between lines goes through the line service; SIP MESSAGE is refused.
void LineConnection::message(SipIncomingMessage &message)
{
    // Messages that do not come from the remote side are ignored and never answered.
    if (message.originator() != CallOriginator::Remote)
        return;
    const QString error = message.reject(405, QStringLiteral("Method Not Allowed"));
    if (error.isEmpty())
        m_log(QStringLiteral("SIP MESSAGE refused (405) — chat does not use SIP"));
    else
        m_log(QStringLiteral("SIP MESSAGE refuse failed: ") + error);
}

void LineConnection::pushTokenChanged(const QString &token)
{
    // Nothing happens while unmounted, or when the token is the same one already held.
    if (!m_mounted() || (m_pushToken && *m_pushToken == token))
        return;
    m_pushToken = token;
    // Disarming push makes the idle poll re-register so that the new token is published.
    m_pushArmed = false;
    m_log(QStringLiteral("Push token changed - re-registering when no call is up"));
    whenIdleReconnect();
}

void LineConnection::whenIdleReconnect()
{
    // Any earlier poll is cancelled first, so only one poll runs at a time.
    m_idleReconnect.cancel();
    m_idleReconnect = m_clock.every(10s, this, [this] {
        if (!m_mounted()) {
            m_idleReconnect.cancel();
            return;
        }
        if (m_callUp && m_callUp())
            return;
        // The poll stops after its first idle tick. It connects only if push is still disarmed, so
        // a connect made in the meantime with the token makes the reconnect unnecessary.
        m_idleReconnect.cancel();
        if (!m_pushArmed) {
            m_log(QStringLiteral("Re-registering to publish the new push address"));
            connect();
        }
    });
}

QCoro::Task<> LineConnection::disconnect()
{
    // The line service is stopped first, then the server registration is removed, then the user
    // agent stops. The object is checked after each wait. Neither connecting nor accountInUse is
    // changed here.
    QPointer<LineConnection> self(this);
    co_await lineservice::stopLineService();
    if (!self)
        co_return;
    co_await m_ua->unregister();
    if (!self)
        co_return;
    m_ua->stop();
    setRegistered(false);
    setStatus(QStringLiteral("Not connected"));
}

QCoro::Task<> LineConnection::signOut()
{
    QPointer<LineConnection> self(this);
    co_await disconnect();
    if (!self)
        co_return;
    const bool forgotten = co_await m_accounts.forget();
    if (!self)
        co_return;
    // A failed forget is only logged; the fields are still cleared below.
    if (!forgotten)
        m_log(QStringLiteral("Could not clear the saved account on this device."));
    // When unmounted, the fields and line state are left as they are.
    if (!m_mounted())
        co_return;
    for (TextField *f : {&m_server, &m_uri, &m_user, &m_password})
        f->setText(QString());
    m_accountInUse = false;
    m_lineInUse.clear();
    // Clearing this as well makes lineToReplace() empty after signing out.
    m_unreadLine.clear();
    Q_EMIT accountChanged();
    Q_EMIT lineChanged();
    setStatus(QStringLiteral("Signed out"));
    m_log(QStringLiteral("Signed out - saved account cleared from this device"));
}

void LineConnection::signOutLine()
{
    signOut();
}

QString LineConnection::lineToReplace() const
{
    // For example, a filled-in user of " 1002 " gives "1002". Without a complete account, this
    // returns the unreadable stored user, which may be "?", or an empty string.
    return hasAccount() ? m_user.text().trimmed() : m_unreadLine;
}

QCoro::Task<> LineConnection::saveAccount()
{
    QPointer<LineConnection> self(this);
    // Built before the co_await: g++ 12 destroys a braced temporary in a
    // co_await expression twice.
    AccountFields fields{m_server.text(), m_uri.text(), m_user.text(), m_password.text()};
    // The fields are stored as typed, untrimmed.
    const bool ok = co_await m_accounts.save(std::move(fields));
    if (!ok && self)
        m_log(QStringLiteral("Could not save credentials on this device."));
    // After a successful save, the stored account is readable again, so no unreadable line
    // remains.
    if (ok && self)
        m_unreadLine.clear();
}

QCoro::Task<> LineConnection::restoreAccount()
{
    QPointer<LineConnection> self(this);
    // This is set before the first wait, so restoringAccount() is true until the stored account
    // has been read.
    m_restoringAccount = true;
    const std::optional<AccountFields> account = co_await m_accounts.restore();
    if (!self)
        co_return;
    if (!account) {
        // Stored, but not readable now (the keychain failed): it is still
        // the line a setup would replace.
        const std::optional<QString> stored = co_await m_accounts.storedUser();
        if (!self)
            co_return;
        // A stored user that is blank after trimming becomes "?", so lineToReplace() still reports
        // that a line exists. For example, " " gives "?", and no stored user gives "".
        m_unreadLine = stored ? (stored->trimmed().isEmpty() ? QStringLiteral("?") : stored->trimmed()) : QString();
    }
    // The flag is cleared before accountRestored fires on either path below.
    m_restoringAccount = false;
    if (!account || !m_mounted()) {
        Q_EMIT accountRestored();
        co_return;
    }
    m_server.setText(account->server);
    m_uri.setText(account->uri);
    m_user.setText(account->user);
    m_password.setText(account->password);
    Q_EMIT accountRestored();
    // Handlers of accountRestored may destroy or unmount the object, so both are checked again.
    if (!self || !m_mounted())
        co_return;
    const QString user = account->user.trimmed();
    // The reconnect requires all four stored values, including the server, which hasAccount() does
    // not check.
    if (account->server.trimmed().isEmpty() || account->uri.trimmed().isEmpty() || user.isEmpty()
        || account->password.isEmpty())
        co_return;
    m_log(QStringLiteral("Reconnecting as ") + user + QStringLiteral("…"));
    co_await connect();
}

void LineConnection::release()
{
    // The idle poll is cancelled first, so it cannot reconnect while the fields are being
    // released.
    m_idleReconnect.cancel();
    for (TextField *f : {&m_server, &m_uri, &m_user, &m_password})
        f->release();
}

} // namespace tellwick
