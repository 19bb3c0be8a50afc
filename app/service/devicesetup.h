#pragma once

#include "core/jsonutil.h"
#include "records/hooks.h"
#include "ui/textfield.h"

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

class LineApi;
class LineConnection;
class Scheduler;

// Setting this device up from a setup link or pairing code, and issuing codes
// for another device.
class DeviceSetup : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(tellwick::TextField *setupField READ setupField CONSTANT)
    Q_PROPERTY(bool settingUp READ settingUp NOTIFY changed)
    Q_PROPERTY(bool gettingCode READ gettingCode NOTIFY changed)
    Q_PROPERTY(QString deviceCode READ deviceCodeText NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeErrorText NOTIFY changed)
    Q_PROPERTY(QString codeNote READ codeNote NOTIFY changed)
    Q_PROPERTY(bool codeExpired READ codeExpired NOTIFY changed)
    Q_PROPERTY(QString codeButtonLabel READ codeButtonLabel NOTIFY changed)
    Q_PROPERTY(bool linkPending READ linkPending NOTIFY changed)
    Q_PROPERTY(QString linkQuestion READ linkQuestion NOTIFY changed)
public:
    static constexpr auto SetupTimeout = std::chrono::seconds(20);
    static constexpr auto PairTimeout = std::chrono::seconds(15);
    static constexpr auto CodeLifetime = std::chrono::minutes(60);

    // A setup fills the line's account fields and connects it; requests go
    // through the line API; the code's age is read from the clock.
    DeviceSetup(LineConnection &line, LineApi &api, Scheduler &clock, LogWriter log, MountedCheck mounted,
                QString serviceHost, QObject *parent = nullptr);
    ~DeviceSetup() override;

    TextField *setupField() { return &m_setupField; }
    bool settingUp() const { return m_settingUp; }
    bool gettingCode() const { return m_gettingCode; }
    const std::optional<QString> &deviceCode() const { return m_deviceCode; }
    const std::optional<QDateTime> &codeIssuedAt() const { return m_codeIssuedAt; }
    const std::optional<QString> &codeError() const { return m_codeError; }
    QString deviceCodeText() const { return m_deviceCode.value_or(QString()); }
    QString codeErrorText() const { return m_codeError.value_or(QString()); }
    // The line under the device code, worked out afresh on every read.
    QString codeNote() const;
    bool codeExpired() const;
    QString codeButtonLabel() const;

    // The one entry point for setup: a pairing code is redeemed at "/pair",
    // anything else is fetched as a setup link.
    QCoro::Task<> provision(QString text);
    // Redeems a pairing code.
    QCoro::Task<> pair(QString code);
    // Takes the account of a setup reply into the sign-in fields, saves and
    // connects it; false (and nothing changed) when a member is missing.
    QCoro::Task<bool> applySetup(json::Json reply);
    // Asks the service for a pairing code for another device.
    QCoro::Task<> getDeviceCode();

    // The "Set up phone" button and the "Another device" button.
    Q_INVOKABLE void setUpPhone();
    Q_INVOKABLE void requestDeviceCode();

    // Where links delivered to the program come from: the deep-link
    // listener's channel (an "initialLink" property and a
    // "linkReceived(QString)" signal). Without one there are no links.
    void setLinkChannel(QObject *channel) { m_linkChannel = channel; }
    // The setup token of the link the program was opened with, if any.
    std::optional<QString> initialSetupToken() const;
    // Subscribes to links that arrive while the program runs, replacing an
    // earlier subscription; each link's token is offered (offerLink).
    void subscribeToLinks();

    // A setup link's token, from outside the program. It is redeemed only on
    // the service host: at "/pair" when it has the shape of a pairing code,
    // else as the setup link "https://" + service host + "/p/" + token; never
    // as an address of its own. While a call is up it is ignored; while a
    // line is signed in it waits for the user (linkQuestion) before it may
    // replace that line. A link that arrives while the stored account is
    // still being restored is decided once it is.
    void offerLink(const QString &token);
    // A link waits for the user's answer; its question names the line it
    // would replace ("Replace line 1001 with the line in this link?").
    bool linkPending() const { return m_pendingLink.has_value(); }
    QString linkQuestion() const { return m_linkQuestion; }
    // The user's answers: redeem the waiting link (unless a call has come up
    // meanwhile), or drop it and keep the line.
    Q_INVOKABLE void acceptLink();
    Q_INVOKABLE void declineLink();

    void release();

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onLinkReceived(const QString &link);

private:
    void log(const QString &text);
    void setSettingUp(bool settingUp);
    void resetSetup();
    // Where a setup came from: typed by the user, or a link from outside
    // (which changes nothing while a call is up).
    enum class Origin { Typed, Link };
    // Redeems a link's token on the service host.
    QCoro::Task<> redeemLink(QString token);
    QCoro::Task<> fetchSetupLink(QUrl address, Origin origin);
    QCoro::Task<> pairAs(QString code, Origin origin);
    // Runs after a reply of a setup request arrived: applies a 200 body.
    QCoro::Task<> applySetupBody(QByteArray contentType, QByteArray body, Origin origin);
    QCoro::Task<bool> applySetupFrom(json::Json reply, Origin origin);
    void setPendingLink(std::optional<QString> token, const QString &question = {});

    LineConnection &m_line;
    LineApi &m_api;
    Scheduler &m_clock;
    LogWriter m_log;
    MountedCheck m_mounted;
    QString m_serviceHost;
    TextField m_setupField;
    bool m_settingUp = false;
    std::optional<QString> m_deviceCode;
    bool m_gettingCode = false;
    std::optional<QDateTime> m_codeIssuedAt; // shown
    qint64 m_codeIssuedMonotonicMs = 0;      // what the hour counts from
    std::optional<QString> m_codeError;
    QPointer<QObject> m_linkChannel;
    QMetaObject::Connection m_linkSubscription;
    std::optional<QString> m_pendingLink;
    QString m_linkQuestion;
    QMetaObject::Connection m_afterRestore;
};

} // namespace tellwick
