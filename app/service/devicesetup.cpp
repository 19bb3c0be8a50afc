/*
 * Sets this device up from typed text or an incoming link, and issues a pairing code for another
 * device. Typed text enters through provision and links through offerLink and redeemLink. Both
 * paths become either a POST of a pairing code to "/pair" or a GET of a setup link. A 200 reply
 * flows through applySetupBody into applySetupFrom, which fills the line's account fields, saves
 * them and connects. After each await the code checks that the object still exists and the mounted
 * check holds, and each failed reply ends in resetSetup.
 */
#include "service/devicesetup.h"

#include "core/outsidetext.h"
#include "core/scheduler.h"
#include "line/lineconnection.h"
#include "service/lineapi.h"
#include "service/replyreading.h"
#include "service/setupcodes.h"

#include <QUrl>

namespace tellwick {

namespace {

const QString SettingUpStatus = QStringLiteral("Setting up…");
const QString IdleStatus = QStringLiteral("Not connected");
const QString NotALink = QStringLiteral("That does not look like a setup link or code.");
const QString IgnoredInCall = QStringLiteral("A setup link arrived during a call; it was ignored.");

} // namespace

DeviceSetup::DeviceSetup(LineConnection &line, LineApi &api, Scheduler &clock, LogWriter log, MountedCheck mounted,
                         QString serviceHost, QObject *parent)
    : QObject(parent)
    , m_line(line)
    , m_api(api)
    , m_clock(clock)
    , m_log(std::move(log))
    , m_mounted(std::move(mounted))
    , m_serviceHost(std::move(serviceHost))
{
}

DeviceSetup::~DeviceSetup()
{
    // release drops the same two connections; disconnecting a connection that is already broken
    // does nothing.
    QObject::disconnect(m_linkSubscription);
    QObject::disconnect(m_afterRestore);
}

void DeviceSetup::log(const QString &text)
{
    m_log(text);
}

void DeviceSetup::setSettingUp(bool settingUp)
{
    // Only a real change emits changed, so repeated calls from failure paths notify once.
    if (settingUp == m_settingUp)
        return;
    m_settingUp = settingUp;
    Q_EMIT changed();
}

void DeviceSetup::resetSetup()
{
    // Each failed setup path ends here: the busy flag drops and the line shows it is not
    // connected.
    setSettingUp(false);
    m_line.setStatus(IdleStatus);
}

void DeviceSetup::setUpPhone()
{
    // provision's task is started but not awaited; it goes on after this handler returns.
    provision(m_setupField.text());
}

void DeviceSetup::requestDeviceCode()
{
    getDeviceCode();
}

QCoro::Task<> DeviceSetup::provision(QString text)
{
    // The pairing code shape is checked first, so text that could be read either way goes to
    // "/pair".
    if (const std::optional<QString> code = asPairingCode(text)) {
        co_await pairAs(*code, Origin::Typed);
        co_return;
    }
    // provisionUri reads typed text against the service host. None means the text is neither a
    // code nor a setup link, and nothing changes apart from the log.
    const std::optional<QUrl> address = provisionUri(text, m_serviceHost);
    if (!address) {
        log(NotALink);
        co_return;
    }
    co_await fetchSetupLink(*address, Origin::Typed);
}

QCoro::Task<> DeviceSetup::redeemLink(QString token)
{
    // The same road as typed text, but only ever to the service host: a
    // token that is itself an address is a name under "/p/", not a place to
    // fetch an account from.
    if (const std::optional<QString> code = asPairingCode(token)) {
        co_await pairAs(*code, Origin::Link);
        co_return;
    }
    // The token is trimmed only here, after the pairing check has seen it untrimmed.
    const QUrl address = setupLink(token.trimmed(), m_serviceHost);
    if (!address.isValid()) {
        log(NotALink);
        co_return;
    }
    co_await fetchSetupLink(address, Origin::Link);
}

QCoro::Task<> DeviceSetup::fetchSetupLink(QUrl address, Origin origin)
{
    // The busy flag and status go up before the request, so the screen shows progress while the
    // GET waits up to SetupTimeout (20 s).
    setSettingUp(true);
    m_line.setStatus(SettingUpStatus);
    log(QStringLiteral("Fetching your account…"));

    // The QPointer clears if this object is destroyed during the await. The mounted check is read
    // again as well, and when either fails the reply is dropped without touching any member.
    QPointer<DeviceSetup> self(this);
    const HttpReply reply =
        co_await m_api.http().get(address, QByteArrayLiteral("application/json"), SetupTimeout);
    if (!self || !m_mounted())
        co_return;

    // A transport failure is tested before the status. 404 and 410 get their own advice, and any
    // other non-200 status is logged by number.
    if (reply.failure) {
        log(QStringLiteral("Setup failed: ") + *reply.failure);
        resetSetup();
    } else if (reply.status == 404) {
        log(QStringLiteral("That code was not recognised. Copy the WHOLE link, starting with https:// - a part of "
                           "it on its own will not work."));
        resetSetup();
    } else if (reply.status == 410) {
        log(QStringLiteral("That setup link has already been used or has expired. Ask for a new one."));
        resetSetup();
    } else if (reply.status != 200) {
        log(QStringLiteral("Setup failed (%1). Try again shortly.").arg(reply.status));
        resetSetup();
    } else {
        // Only a 200 goes on; its body is decoded by content type and applied with the same
        // origin.
        co_await applySetupBody(reply.contentType, reply.body, origin);
    }
}

QCoro::Task<> DeviceSetup::pair(QString code)
{
    co_await pairAs(std::move(code), Origin::Typed);
}

QCoro::Task<> DeviceSetup::pairAs(QString code, Origin origin)
{
    setSettingUp(true);
    m_line.setStatus(SettingUpStatus);
    log(QStringLiteral("Checking that code…"));

    // The body is {"code": ...}, POSTed as JSON to the fixed "/pair" path of the service host,
    // whatever the code contains.
    const json::Json body{{"code", json::utf8(code)}};
    const QUrl url = QUrl::fromEncoded("https://" + m_serviceHost.toUtf8() + "/pair");
    QPointer<DeviceSetup> self(this);
    const HttpReply reply =
        co_await m_api.http().postJson(url, QByteArray::fromStdString(body.dump()), PairTimeout);
    if (!self || !m_mounted())
        co_return;

    if (reply.failure) {
        log(QStringLiteral("Setup failed: ") + *reply.failure);
        resetSetup();
        co_return;
    }
    // Only 200 returns early; each other status falls through its break to resetSetup after its
    // message.
    switch (reply.status) {
    case 200:
        co_await applySetupBody(reply.contentType, reply.body, origin);
        co_return;
    case 404:
        log(QStringLiteral("That code was not recognised, or it has already been used. Ask for a new one on the "
                           "phone that is already set up."));
        break;
    case 429:
        log(QStringLiteral("Too many attempts from this connection. Wait a few minutes."));
        break;
    case 403:
        log(QStringLiteral("That line has been suspended. Contact support."));
        break;
    default:
        log(QStringLiteral("Setup failed (%1). Try again shortly.").arg(reply.status));
        break;
    }
    resetSetup();
}

QCoro::Task<> DeviceSetup::applySetupBody(QByteArray contentType, QByteArray body, Origin origin)
{
    // setupReplyObject yields none for undecodable text, bad JSON or a value that is not an
    // object.
    std::optional<json::Json> reply = setupReplyObject(contentType, body);
    if (!reply) {
        log(QStringLiteral("Setup failed: The reply is not a JSON object"));
        resetSetup();
        co_return;
    }
    co_await applySetupFrom(std::move(*reply), origin);
}

QCoro::Task<bool> DeviceSetup::applySetup(json::Json reply)
{
    // A reply handed in directly counts as typed, so the call check for links does not apply.
    co_return co_await applySetupFrom(std::move(reply), Origin::Typed);
}

QCoro::Task<bool> DeviceSetup::applySetupFrom(json::Json reply, Origin origin)
{
    const SetupAccount account = setupAccountOf(reply);
    // complete() decides; when it is false, no account field is touched.
    if (!account.complete()) {
        log(QStringLiteral("Setup response was incomplete. Nothing changed."));
        resetSetup();
        co_return false;
    }
    // A call may have come up while the link was redeemed: it keeps its line.
    if (origin == Origin::Link && m_line.callUp()) {
        log(QStringLiteral("A setup link was redeemed during a call; nothing changed. Ask for a new link."));
        resetSetup();
        co_return false;
    }

    // The fields are written before saveAccount, so the save stores these values. The setup field
    // is cleared once its text has been used.
    LineConnection *line = &m_line;
    line->server()->setText(account.server);
    line->uri()->setText(account.sipUri);
    line->user()->setText(account.user);
    line->password()->setText(account.password);
    m_setupField.clear();

    QPointer<DeviceSetup> self(this);
    co_await line->saveAccount();
    // If the object went away during the save, the account was still saved, so the result is true
    // even though connect is never started.
    if (!self || !m_mounted())
        co_return true;
    log(QStringLiteral("Account set up for ") + outsideText(account.user));
    setSettingUp(false);
    // settingUp drops before connect, so the busy state covers fetching and saving but not the
    // connection itself.
    co_await line->connect();
    co_return true;
}

QCoro::Task<> DeviceSetup::getDeviceCode()
{
    // The flags change and changed is emitted before the await, so the button reads "Getting a
    // code…" at once. An old error is cleared, but an earlier code stays until the result arrives.
    m_gettingCode = true;
    m_codeError.reset();
    Q_EMIT changed();

    QPointer<DeviceSetup> self(this);
    const LineResult result = co_await m_api.lineCall(QStringLiteral("/line/devices"));
    if (!self || !m_mounted())
        co_return;

    m_gettingCode = false;
    // lineError separates the cases. No result means no credentials, so nothing was sent; 0 means
    // the service was not reached; another number is an HTTP status; none with a result means a
    // reply object.
    const std::optional<int> error = lineError(result);
    // Each refusal also drops the earlier code, so a code and an error are not shown together.
    const auto refuse = [this](const QString &why) {
        m_deviceCode.reset();
        m_codeError = why;
    };
    if (!result) {
        refuse(QStringLiteral("Sign in first, then ask for a code."));
    } else if (error == 0) {
        refuse(QStringLiteral("Could not reach the server. Try again."));
    } else if (error) {
        refuse(QStringLiteral("Could not get a code (%1). Try again.").arg(*error));
    } else if (const auto code = result->find("code"); code == result->end() || !code->is_string()) {
        refuse(QStringLiteral("The server did not send a code back."));
    } else {
        // Both a wall time for display and a monotonic time are kept; codeExpired reads only the
        // monotonic one.
        m_deviceCode = outsideText(json::qstr(code->get<std::string>()));
        m_codeIssuedAt = m_clock.now();
        m_codeIssuedMonotonicMs = m_clock.monotonicMs();
    }
    if (m_codeError)
        log(*m_codeError);
    Q_EMIT changed();
}

bool DeviceSetup::codeExpired() const
{
    // With no code issued, nothing is expired. For example, a code issued at monotonic 1000 ms
    // expires once the clock reads 3601000 ms (1000 + 3600000).
    return m_codeIssuedAt
           && m_clock.monotonicMs() - m_codeIssuedMonotonicMs
                  >= std::chrono::duration_cast<std::chrono::milliseconds>(CodeLifetime).count();
}

QString DeviceSetup::codeNote() const
{
    // Expiry is checked first, so an expired code shows only the expired note, not its issue time.
    if (codeExpired())
        return QStringLiteral("This code has expired — get a new one");
    if (!m_codeIssuedAt)
        return QStringLiteral("Expires in an hour · works once");
    return QStringLiteral("Issued at ") + m_codeIssuedAt->toString(QStringLiteral("HH:mm"))
           + QStringLiteral(" · expires in an hour · works once");
}

QString DeviceSetup::codeButtonLabel() const
{
    if (m_gettingCode)
        return QStringLiteral("Getting a code…");
    if (!m_deviceCode)
        return QStringLiteral("Get a setup code");
    return QStringLiteral("Get a new code");
}

std::optional<QString> DeviceSetup::initialSetupToken() const
{
    if (!m_linkChannel)
        return std::nullopt;
    const QVariant link = m_linkChannel->property("initialLink");
    // A missing property gives an invalid QVariant, which cannot convert, so the result is none.
    if (!link.canConvert<QString>())
        return std::nullopt;
    return tokenFrom(QUrl(link.toString()));
}

void DeviceSetup::subscribeToLinks()
{
    // The old subscription is removed first, so calling this again does not leave two connections
    // to the channel.
    QObject::disconnect(m_linkSubscription);
    if (!m_linkChannel)
        return;
    // The channel may come from another copy of the link code (the host
    // program's), so it is reached by the names of its signal and slot.
    m_linkSubscription = QObject::connect(m_linkChannel.data(), SIGNAL(linkReceived(QString)), this,
                                          SLOT(onLinkReceived(QString)));
}

void DeviceSetup::onLinkReceived(const QString &link)
{
    const std::optional<QString> token = tokenFrom(QUrl(link));
    // A link whose URL yields no token is dropped without a log line.
    if (token && m_mounted())
        offerLink(*token);
}

void DeviceSetup::offerLink(const QString &token)
{
    if (!m_mounted())
        return;
    // While the account is being restored, the decision waits for accountRestored. Dropping the
    // earlier connection keeps only the latest waiting token.
    if (m_line.restoringAccount()) {
        // The line this link might replace is not known yet.
        QObject::disconnect(m_afterRestore);
        m_afterRestore = QObject::connect(&m_line, &LineConnection::accountRestored, this, [this, token] {
            // The handler removes itself before retrying, so it fires once; offerLink sets it up
            // again if restoring is still going on.
            QObject::disconnect(m_afterRestore);
            offerLink(token);
        });
        return;
    }
    if (m_line.callUp()) {
        log(IgnoredInCall);
        return;
    }
    // A non-empty line to replace means the link is not redeemed here; it waits for acceptLink or
    // declineLink.
    if (const QString line = m_line.lineToReplace(); !line.isEmpty()) {
        // A newer link replaces a waiting one: the question stays the same.
        // A stored account that could not be read counts as signed in.
        setPendingLink(token, QStringLiteral("Replace line %1 with the line in this link?").arg(outsideText(line)));
        return;
    }
    // With nothing to replace, any waiting question is cleared and the token is redeemed at once;
    // the task is not awaited.
    setPendingLink(std::nullopt);
    redeemLink(token);
}

void DeviceSetup::acceptLink()
{
    if (!m_pendingLink)
        return;
    // The token is copied before setPendingLink resets m_pendingLink.
    const QString token = *m_pendingLink;
    setPendingLink(std::nullopt);
    if (!m_mounted())
        return;
    // The call check is repeated because a call may have come up while the question was shown.
    if (m_line.callUp()) {
        log(IgnoredInCall);
        return;
    }
    redeemLink(token);
}

void DeviceSetup::declineLink()
{
    if (!m_pendingLink)
        return;
    setPendingLink(std::nullopt);
    log(QStringLiteral("Setup link declined; the line was kept."));
}

void DeviceSetup::setPendingLink(std::optional<QString> token, const QString &question)
{
    // The same token and question emit nothing. A question is kept only while a link waits, so
    // clearing can pass the empty default.
    if (token == m_pendingLink && question == m_linkQuestion)
        return;
    m_pendingLink = std::move(token);
    m_linkQuestion = m_pendingLink ? question : QString();
    Q_EMIT changed();
}

void DeviceSetup::release()
{
    // Drops the subscriptions and any waiting link without emitting changed.
    QObject::disconnect(m_linkSubscription);
    QObject::disconnect(m_afterRestore);
    m_pendingLink.reset();
    m_linkQuestion.clear();
    m_setupField.release();
}

} // namespace tellwick
