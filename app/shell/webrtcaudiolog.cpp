#include "shell/webrtcaudiolog.h"

#include "core/scheduler.h"

namespace tellwick {

WebRtcAudioLog::WebRtcAudioLog(std::function<void(const QString &)> write, const Scheduler &clock)
    : m_write(std::move(write)), m_clock(clock), m_windowStartUs(clock.monotonicUs())
{
}

const QRegularExpression &WebRtcAudioLog::audioPattern()
{
    static const QRegularExpression re(QStringLiteral("audio|record|captur|microphone|wasapi|\\badm\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

void WebRtcAudioLog::output(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (!audioPattern().match(line).hasMatch())
            continue;
        const qint64 now = m_clock.monotonicUs();
        if (now - m_windowStartUs > WindowUs) {
            m_windowStartUs = now;
            m_count = 0;
        }
        if (m_count >= MaxLinesPerWindow)
            continue;
        ++m_count;
        QString text = line.trimmed();
        if (text.size() > MaxLineLength) {
            // Never leave half of a surrogate pair at the end.
            const bool splitsPair = text.at(MaxLineLength - 1).isHighSurrogate();
            text.truncate(splitsPair ? MaxLineLength - 1 : MaxLineLength);
        }
        m_write(QStringLiteral("WEBRTC ") + text);
    }
}

} // namespace tellwick
