#include "settings/answermode.h"

#include "service/lineapi.h"
#include "settings/settingstexts.h"

#include <QPointer>

#include <cmath>

namespace tellwick {

using namespace settings_texts;

const QList<AnswerMode::Mode> &AnswerMode::modes()
{
    static const QList<Mode> table{
        {QStringLiteral("off"), QStringLiteral("Just ring me"), QStringLiteral("The agent never picks up")},
            {QStringLiteral("noanswer"), QStringLiteral("Ring me, then the agent"), QStringLiteral("It answers if you miss it")},
                {QStringLiteral("full"),
                                QStringLiteral("The agent answers"), QStringLiteral("Every call, straight away")},
                };
    return table;
}

bool AnswerMode::usesRingTime(const std::optional<QString> &mode)
{
    return mode == u"noanswer" || mode == u"off";
}

QString AnswerMode::titleOf(const QString &key)
{
    for (const Mode &mode : modes()) {
        if (mode.key == key)
            return mode.title;
    }
    return {};
}

QString AnswerMode::subtitleOf(const QString &key)
{
    for (const Mode &mode : modes()) {
        if (mode.key == key)
            return mode.subtitle;
    }
    return {};
}

AnswerMode::AnswerMode(LineApi &api, MountedCheck mounted, QObject *parent)
    : QObject(parent),
      m_api(api),
      m_mounted(std::move(mounted))
{}

QString AnswerMode::footnote() const
{
    if (m_modeError)
        return *m_modeError;
    if (!m_aiMode)
        return QStringLiteral("Not set. Calls are answered the way they always were.");
    return QStringLiteral("Saved. Takes up to a minute to take effect.");
}

void AnswerMode::takeStatus(const json::Json &status)
{
    m_aiMode = optionalText(status, "ai_mode");
    if (const auto ring = status.find("ring_seconds"); ring != status.end() && ring->is_number_integer())
        m_ringSeconds = int(std::clamp<qint64>(ring->get<qint64>(), INT_MIN, INT_MAX));
    Q_EMIT changed();
}

QCoro::Task<> AnswerMode::setAnswerMode(QString mode, std::optional<int> ring)
{
    if (m_savingMode)
        co_return;
    m_savingMode = true;
    m_modeError.reset();
    Q_EMIT changed();

    json::Json body = json::Json::object();
    body["ai_mode"] = json::utf8(mode);
    if (usesRingTime(mode))
        body["ring_seconds"] = ring.value_or(m_ringSeconds);

    QPointer<AnswerMode> self(this);
    const quint64 generation = m_generation;
    const LineResult result = co_await m_api.lineCall(QStringLiteral("/line/mode"), std::move(body));
    if (!self || !m_mounted() || generation != m_generation)
        co_return;
    m_savingMode = false;
    if (!isLineFailure(result)) {
        m_aiMode = optionalText(*result, "ai_mode");
        if (const auto it = result->find("ring_seconds"); it != result->end() && it->is_number_integer())
            m_ringSeconds = int(std::clamp<qint64>(it->get<qint64>(), INT_MIN, INT_MAX));
    } else if (lineError(result) == 0) {
        m_modeError = NotReached;
    } else if (const std::optional<QString> sentence = sentenceOf(result)) {
        m_modeError = *sentence + QStringLiteral(" Nothing changed.");
    } else {
        m_modeError = Refused;
    }
    Q_EMIT changed();
}

void AnswerMode::reset()
{
    ++m_generation;
    m_aiMode.reset();
    m_ringSeconds = 20;
    m_savingMode = false;
    m_modeError.reset();
    Q_EMIT changed();
}

int AnswerMode::ringFrom(double seconds)
{
    if (!std::isfinite(seconds))
        return MinRingSeconds;
    return int(std::lround(std::clamp(seconds, double(MinRingSeconds), double(MaxRingSeconds))));
}

void AnswerMode::slideRing(double seconds)
{
    const int ring = ringFrom(seconds);
    if (ring == m_ringSeconds)
        return;
    m_ringSeconds = ring;
    Q_EMIT changed();
}

void AnswerMode::releaseRing(double seconds)
{
    slideRing(seconds);
    if (m_aiMode)
        setAnswerMode(*m_aiMode, ringFrom(seconds));
}

} // namespace tellwick
