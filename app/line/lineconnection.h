#pragma once

#include "core/scheduler.h"
#include "records/hooks.h"
#include "ui/textfield.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tellwick {

class AccountStore;
class MediaBackend;
class Scheduler;
class SipIncomingMessage;
class SipUserAgent;
enum class RegistrationState;

// The line: the SIP user agent, the account fields of the sign-in screen and
// the line status. The status is the one place the line's state is shown: the
// connection's own text, or while a call has something to say, the call's.
class LineConnection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(tellwick::TextField *server READ server CONSTANT)
    Q_PROPERTY(tellwick::TextField *uri READ uri CONSTANT)
    Q_PROPERTY(tellwick::TextField *user READ user CONSTANT)
    Q_PROPERTY(tellwick::TextField *password READ password CONSTANT)
    Q_PROPERTY(bool registered READ registered NOTIFY changed)
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool manualSignIn READ manualSignIn WRITE setManualSignIn NOTIFY changed)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY accountChanged)
public:
    // Whether a call is up: a new push address waits for the line to be idle.
    using BusyCheck = std::function<bool()>;

    LineConnection(Scheduler &clock, MediaBackend &media, AccountStore &accounts, LogWriter log, MountedCheck mounted,
                   BusyCheck callUp, const QString &serviceHost, QObject *parent = nullptr);
    ~LineConnection() override;

    SipUserAgent &ua() { return *m_ua; }
    TextField *server() { return &m_server; }
    TextField *uri() { return &m_uri; }
    TextField *user() { return &m_user; }
    const TextField *userField() const { return &m_user; }
    TextField *password() { return &m_password; }

    bool registered() const { return m_registered; }
    bool connecting() const { return m_connecting; }
    const QString &status() const { return m_callStatus.isEmpty() ? m_status : m_callStatus; }
    bool manualSignIn() const { return m_manualSignIn; }
    void setManualSignIn(bool manual);
    const std::optional<QString> &pushToken() const { return m_pushToken; }
    bool pushArmed() const { return m_pushArmed; }

    void setRegistered(bool registered);
    void setConnecting(bool connecting);
    // The connection's own status text.
    void setStatus(const QString &status);
    // What the call says in place of the connection's status; empty for nothing.
    void setCallStatus(const QString &status);
    void setPushToken(const std::optional<QString> &token) { m_pushToken = token; }
    void setPushArmed(bool armed) { m_pushArmed = armed; }

    // True when the trimmed SIP address and user name and the (untrimmed)
    // password are all filled in; the server is not part of the test.
    bool hasAccount() const;
    // The account was put to use: connected with (by the user, a setup or the
    // restore) and not signed out since. Until then the sign-in screen stays
    // while its fields are typed in.
    bool accountInUse() const { return m_accountInUse; }
    // Whether a call is up.
    bool callUp() const { return m_callUp && m_callUp(); }
    // While restoreAccount() has not yet put the stored account in the fields.
    bool restoringAccount() const { return m_restoringAccount; }
    // The line a new account would replace: the one in the fields, or one
    // that is stored but could not be restored (its keychain entry could not
    // be read). Empty when there is none.
    QString lineToReplace() const;

    // Starts (or restarts) the line with the account fields; the registration
    // completes later as an event. Never fails: problems go to the status and the log.
    QCoro::Task<> connect();
    QCoro::Task<> saveAccount();
    // Fills the account fields from the stored account (moving an older
    // stored password into the keychain), then reconnects when it is complete.
    QCoro::Task<> restoreAccount();
    // Unregisters and stops the user agent.
    QCoro::Task<> disconnect();
    // Disconnects and forgets the stored account and its password.
    QCoro::Task<> signOut();
    // A new push address: re-register once no call is up.
    void pushTokenChanged(const QString &token);
    // Reconnects once no call is up, checking every 10 s.
    void whenIdleReconnect();

    // Events of the user agent.
    void registrationEvent(RegistrationState state, const QString &cause);
    void message(SipIncomingMessage &message);

    // The QML face of connect() and signOut() (their tasks run on their own).
    Q_INVOKABLE void connectLine();
    Q_INVOKABLE void signOutLine();

    // Releases the text fields and cancels the idle reconnect (shut-down).
    void release();

Q_SIGNALS:
    void changed();
    void accountChanged();
    // The line registered with the SIP server.
    void registeredWithServer();
    // restoreAccount() has filled the fields (or found nothing to fill them
    // with); its reconnect may still be under way.
    void accountRestored();
    // The line in use is not the one it was: signed out, or connected as
    // another line than before. Whatever was read for the old line is stale.
    void lineChanged();

private:
    Scheduler &m_clock;
    AccountStore &m_accounts;
    LogWriter m_log;
    MountedCheck m_mounted;
    BusyCheck m_callUp;
    std::unique_ptr<SipUserAgent> m_ua;
    TextField m_server;
    TextField m_uri;
    TextField m_user;
    TextField m_password;
    bool m_registered = false;
    bool m_connecting = false;
    bool m_restoringAccount = false;
    QString m_status = QStringLiteral("Not connected");
    QString m_callStatus;
    bool m_manualSignIn = false;
    bool m_accountInUse = false;
    // The line last connected with (SIP address and user); empty when none.
    QString m_lineInUse;
    // The user of a stored account that restoreAccount() could not read.
    QString m_unreadLine;
    std::optional<QString> m_pushToken;
    bool m_pushArmed = false;
    Timer m_idleReconnect;
};

} // namespace tellwick
