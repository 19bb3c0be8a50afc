#include "settings/transfersettings.h"

#include "settings/staffrows.h"

#include "service/lineapi.h"
#include "settings/settingstexts.h"

#include <QPointer>

namespace tellwick {

using namespace settings_texts;

namespace {

// A trimmed optional field: blank is null.
json::Json blankAsNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? json::Json(nullptr) : json::Json(json::utf8(trimmed));
}

} // namespace

TransferSettings::TransferSettings(LineApi &api, MountedCheck mounted, QObject *parent)
    : QObject(parent),
      m_api(api),
      m_mounted(std::move(mounted))
{}

QString TransferSettings::staffId(const json::Json &entry)
{
    return entry.is_object() ? json::text(entry, "id") : QString();
}

bool TransferSettings::isActive(const json::Json &entry)
{
    const auto active = entry.find("is_active");
    return active == entry.end() || *active != json::Json(false);
}

int TransferSettings::activeStaffCount() const
{
    return int(std::count_if(m_staff.begin(), m_staff.end(), isActive));
}

QString TransferSettings::forwardRowText() const
{
    if (m_transferLoaded)
        return m_forwardPhone.value_or(QString()).isEmpty() ? QStringLiteral("Not set") : *m_forwardPhone;
    return m_transferError.value_or(QStringLiteral("Loading..."));
}

QVariantList TransferSettings::staffRows() const
{
    QVariantList rows;
    for (const json::Json &entry : m_staff)
        rows.append(QVariant::fromValue(staffRowFor(entry)));
    return rows;
}

QString TransferSettings::staffNote() const
{
    const QString agent = m_agentName.value_or(QString()).isEmpty() ? QStringLiteral("the agent") : *m_agentName;
    return QStringLiteral("Callers ask ") + agent
        + QStringLiteral(" for these people by name, and are put through to that extension or number.");
}

QCoro::Task<> TransferSettings::loadTransfer()
{
    QPointer<TransferSettings> self(this);
    const quint64 generation = m_generation;
    const LineResult result = co_await m_api.lineCall(QStringLiteral("/line/transfer"));
    if (!result || !self || !m_mounted() || generation != m_generation)
        co_return;
    if (const std::optional<int> status = lineError(result); isLineFailure(result)) {
        m_noAgent = status == 404;
        if (status == 404)
            m_transferError =
                QStringLiteral(
                "This line has no AI agent, so there is no forward number or staff list to set.");
        else if (status == 0)
            m_transferError = QStringLiteral("Could not reach the server. Tap to try again.");
        else
            m_transferError = QStringLiteral("Could not load these settings. Tap to try again.");
        Q_EMIT changed();
        co_return;
    }
    m_transferError.reset();
    m_noAgent = false;
    m_transferLoaded = true;
    m_forwardPhone = optionalText(*result, "forward_phone");
    m_agentName = optionalText(*result, "agent_name");
    m_staff.clear();
    if (const auto staff = result->find("staff"); staff != result->end() && staff->is_array()) {
        for (const json::Json &entry : *staff) {
            if (entry.is_object())
                m_staff.push_back(entry);
        }
    }
    Q_EMIT changed();
}

void TransferSettings::reset()
{
    ++m_generation;
    m_transferLoaded = false;
    m_transferError.reset();
    m_noAgent = false;
    m_forwardPhone.reset();
    m_agentName.reset();
    m_staff.clear();
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> TransferSettings::transferWrite(QString path, json::Json body)
{
    QPointer<TransferSettings> self(this);
    const quint64 generation = m_generation;
    const LineResult result = co_await m_api.lineCall(path, std::move(body));
    if (!result)
        co_return QStringLiteral("Sign in to this line first.");
    if (!isLineFailure(result)) {
        if (self && generation == m_generation)
            co_await loadTransfer();
        co_return std::nullopt;
    }
    if (const std::optional<QString> sentence = sentenceOf(result))
        co_return *sentence;
    co_return lineError(result) == 0 ? NotReached : Refused;
}

QCoro::Task<std::optional<QString>> TransferSettings::saveForward(std::optional<QString> number)
{
    json::Json body = json::Json::object();
    body["forward_phone"] = number ? json::Json(json::utf8(*number)) : json::Json(nullptr);
    co_return co_await transferWrite(QStringLiteral("/line/forward"), std::move(body));
}

bool TransferSettings::clearNeedsConfirmation(const std::optional<QString> &number) const
{
    return (!number || number->isEmpty()) && m_forwardPhone && !m_forwardPhone->isEmpty();
}

QString TransferSettings::clearForwardText() const
{
    const int active = activeStaffCount();
    const QString agent = m_agentName.value_or(QString()).isEmpty() ? QStringLiteral("The agent") : *m_agentName;
    if (active == 0)
        return agent
            + QStringLiteral(" will not be able to put any caller through to a person. Callers will be offered "
                                "a message instead.");
    const QString people = active == 1 ? QStringLiteral("person") : QString::number(active) + QStringLiteral(" people");
    return agent
        + QStringLiteral(" will still put callers through to the ") + people
               + QStringLiteral(" on your staff list. Anyone who asks for someone else will be offered a message.");
}

QCoro::Task<std::optional<QString>> TransferSettings::saveStaff(std::optional<QString> id, StaffFields fields)
{
    const QString name = fields.name.trimmed();
    if (name.isEmpty())
        co_return QStringLiteral("Enter the person's name.");
    json::Json body = json::Json::object();
    body["name"] = json::utf8(name);
    body["title"] = blankAsNull(fields.title);
    body["transfer_phone"] = blankAsNull(fields.transferPhone);
    body["transfer_extension"] = blankAsNull(fields.transferExtension);
    const QString path = id ? QStringLiteral("/line/staff/") + *id : QStringLiteral("/line/staff");
    co_return co_await transferWrite(path, std::move(body));
}

QCoro::Task<std::optional<QString>> TransferSettings::removeStaff(QString id)
{
    co_return co_await transferWrite(QStringLiteral("/line/staff/") + id
                                                    + QStringLiteral("/remove"), json::Json::object());
}

QCoro::Task<std::optional<QString>> TransferSettings::putBackStaff(QString id)
{
    json::Json body = json::Json::object();
    body["is_active"] = true;
    co_return co_await transferWrite(QStringLiteral("/line/staff/") + id, std::move(body));
}

} // namespace tellwick
