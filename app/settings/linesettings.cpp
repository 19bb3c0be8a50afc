/*
 * Reads the line status once, hands its parts to the answer mode, brand and transfer settings, and
 * saves the own mobile number. Each reply checks m_generation, raised by reset(), to know it still
 * belongs to the line it was asked for; m_statusAsked and m_readingStatus let lineRegistered()
 * retry a start read that failed.
 */
#include "settings/linesettings.h"

#include "service/lineapi.h"
#include "settings/settingstexts.h"

#include <QPointer>

namespace tellwick {

using settings_texts::optionalText;

LineSettings::LineSettings(LineApi &api, KeyValueStore &store, LogWriter log, MountedCheck mounted, QObject *parent)
    : QObject(parent),
      m_api(api),
      m_mounted(mounted),
      m_answerMode(api, mounted),
      m_transfer(api, mounted),
      m_brand(api.http(), store, std::move(log), mounted),
      m_forwardEditor(m_transfer),
      m_staffEditor(m_transfer),
      m_mobileEditor(*this)
{
    connect(&m_answerMode, &AnswerMode::changed, this, &LineSettings::changed);
    connect(&m_transfer, &TransferSettings::changed, this, &LineSettings::changed);
    connect(&m_brand, &BusinessBrand::changed, this, &LineSettings::changed);
}

QString LineSettings::myMobileText() const
{
    // A null and an empty number both read "Not shared".
    return m_myMobile.value_or(QString()).isEmpty() ? QStringLiteral("Not shared") : *m_myMobile;
}

bool LineSettings::agentSectionsShown() const
{
    return !m_statusLoaded || !m_e164.value_or(QString()).isEmpty();
}

QStringList LineSettings::shownModes() const
{
    QStringList keys;
    for (const AnswerMode::Mode &mode : AnswerMode::modes()) {
        // With an agent every mode is listed; without one, only "off" and whatever aiMode()
        // returns.
        if (!m_transfer.noAgent() || mode.key == u"off" || mode.key == m_answerMode.aiMode())
            keys << mode.key;
    }
    return keys;
}

QString LineSettings::upgradeNote() const
{
    return m_transfer.noAgent() ? QStringLiteral("Your phones ring. Upgrade your plan to add an AI agent.") : QString();
}

QCoro::Task<> LineSettings::loadAnswerMode()
{
    QPointer<LineSettings> self(this);
    const quint64 generation = m_generation;
    m_statusAsked = true;
    m_readingStatus = true;
    const LineResult result = co_await m_api.lineCall(QStringLiteral("/line/status"));
    // A reset meanwhile makes this reply the old line's, so it is dropped; reset() already cleared
    // m_readingStatus.
    if (!self || generation != m_generation)
        co_return;
    m_readingStatus = false;
    // A failure leaves m_statusLoaded false, so lineRegistered() may ask again.
    if (!m_mounted() || isLineFailure(result))
        co_return;
    const json::Json &status = *result;
    // Not awaited: the rest of the status is applied without waiting on the brand.
    m_brand.applyBrand(json::member(status, "brand"));
    m_answerMode.takeStatus(status);
    m_e164 = optionalText(status, "e164");
    m_statusLoaded = true;
    m_myMobile = optionalText(status, "mobile");
    m_mobileKnown = status.contains("mobile");
    Q_EMIT changed();
    // Only a line with a public number has transfer settings to load.
    if (!m_e164.value_or(QString()).isEmpty())
        m_transfer.loadTransfer();
}

void LineSettings::lineRegistered()
{
    // Asks only when the start read was made, did not succeed, and none is in flight.
    if (m_statusAsked && !m_statusLoaded && !m_readingStatus && m_mounted())
        loadAnswerMode();
}

void LineSettings::reset()
{
    // Replies still in flight for the old line see the new generation and drop themselves.
    ++m_generation;
    m_statusLoaded = false;
    m_readingStatus = false;
    m_e164.reset();
    m_myMobile.reset();
    m_mobileKnown = false;
    m_answerMode.reset();
    m_transfer.reset();
    m_brand.reset();
    for (EditDialog *editor : std::initializer_list<EditDialog *>{&m_forwardEditor, &m_staffEditor, &m_mobileEditor})
        editor->reset();
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> LineSettings::saveMyMobile(QString mobile)
{
    QPointer<LineSettings> self(this);
    const quint64 generation = m_generation;
    // (The body is built before the co_await: g++ 12 cannot take a braced
    // list with literals in a co_await's arguments.)
    json::Json body = json::Json::object();
    body["mobile"] = json::utf8(mobile);
    const LineResult result = co_await m_api.lineCall(QStringLiteral("/line/profile"), std::move(body));
    // The line changed meanwhile, so the reply is dropped without a message.
    if (!self || generation != m_generation)
        co_return std::nullopt;
    if (!result)
        co_return QStringLiteral("Sign in first.");
    if (!isLineFailure(result)) {
        // The row shows the number as the service returned it, not as typed.
        m_myMobile = optionalText(*result, "mobile");
        Q_EMIT changed();
        co_return std::nullopt;
    }
    if (optionalText(*result, "_message") == QStringLiteral("bad_mobile"))
        co_return QStringLiteral("Enter an Irish or UK number, like 087 123 4567.");
    // A status of 0 means not reached, 404 a missing server update; anything else is a plain
    // failure.
    const std::optional<int> status = lineError(result);
    if (status == 0)
        co_return QStringLiteral("Could not reach the server. Try again.");
    if (status == 404)
        co_return QStringLiteral("This needs a server update that is not live yet.");
    co_return QStringLiteral("Could not save it. Try again.");
}

} // namespace tellwick
