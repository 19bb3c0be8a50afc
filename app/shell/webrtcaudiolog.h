#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>

namespace tellwick {

class Scheduler;

// Copies the media engine's audio diagnostics into the activity log: only lines
// about audio capture and devices, at most 400 per 60-second window, each
// trimmed and cut to 220 characters, written as "WEBRTC " + line.
class WebRtcAudioLog
{
public:
    static constexpr int MaxLinesPerWindow = 400;
    static constexpr qint64 WindowUs = 60'000'000;
    static constexpr int MaxLineLength = 220;

    WebRtcAudioLog(std::function<void(const QString &)> write, const Scheduler &clock);

    static const QRegularExpression &audioPattern();

    // The output of the media engine's log stream: the printed lines of one event.
    void output(const QStringList &lines);

private:
    std::function<void(const QString &)> m_write;
    const Scheduler &m_clock;
    int m_count = 0;
    qint64 m_windowStartUs = 0;
};

} // namespace tellwick
