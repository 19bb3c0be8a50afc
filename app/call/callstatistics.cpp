/*
 * Turns a call's media statistics reports into activity-log lines. statsLines picks the audio,
 * video, microphone and candidate-pair reports, formats an audio line and, for video, a line with
 * rates worked out against the previous sample's byte counts and time. CallStatistics samples
 * every few seconds through the Scheduler and awaits the call's statistics. It logs the lines and
 * keeps the new counts for the next sample. A run counter stops a sample that was started before a
 * start() or stop() from storing its counts.
 */
#include "call/callstatistics.h"

#include <QMetaType>

#include <cmath>

using namespace std::chrono_literals;

namespace tellwick {

namespace {

constexpr auto SampleEvery = 5s;

// Only numeric types count, and only when finite: a string "12" or a NaN is treated as missing.
bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(v.toDouble());
    default:
        return false;
    }
}

std::optional<double> number(const QVariantMap &values, const QString &key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd() || !isNumber(*it))
        return std::nullopt;
    return it->toDouble();
}

// A count as the log shows it: a whole number, or "?" when missing.
QString count(const QVariantMap *values, const char *key)
{
    if (!values)
        return QStringLiteral("?");
    const std::optional<double> n = number(*values, QLatin1String(key));
    // Rounds halves away from zero: 2.5 becomes "3".
    return n ? QString::number(qint64(std::llround(*n))) : QStringLiteral("?");
}

QString kindOf(const StatsReport &report)
{
    // A "kind" entry is preferred over "mediaType", even when it is empty.
    if (const auto it = report.values.constFind(QStringLiteral("kind")); it != report.values.constEnd())
        return it->toString();
    if (const auto it = report.values.constFind(QStringLiteral("mediaType")); it != report.values.constEnd())
        return it->toString();
    return {};
}

// Converts the byte delta to kbps. Example: 250,000 bytes now, 125,000 before, 5 s apart gives
// 125,000 × 8 / 5 / 1000 = 200kbps. A zero interval (no earlier sample) or missing bytes gives
// "?kbps".
QString rate(const QVariantMap *values, const char *key, qint64 previous, double interval)
{
    const std::optional<double> bytes = values ? number(*values, QLatin1String(key)) : std::nullopt;
    if (!bytes || interval == 0)
        return QStringLiteral("?kbps");
    // std::round: halves away from zero.
    return QString::number(qint64(std::round((*bytes - double(previous)) * 8 / interval / 1000))) + QStringLiteral("kbps");
}

QString sizeAndRate(const QVariantMap &values)
{
    QString size = QStringLiteral("?x?");
    // The size is shown only when a numeric width exists; a missing height still gives "640x?".
    // Example: 29.97 fps shows as "30fps".
    if (number(values, QStringLiteral("frameWidth")))
        size = count(&values, "frameWidth") + u'x' + count(&values, "frameHeight");
    const std::optional<double> fps = number(values, QStringLiteral("framesPerSecond"));
    return size + u' ' + (fps ? QString::number(qint64(std::round(*fps))) + QStringLiteral("fps") : QStringLiteral("?fps"));
}

QString text(const QVariantMap &values, const char *key)
{
    const auto it = values.constFind(QLatin1String(key));
    // Any value type is shown through toString().
    return it == values.constEnd() ? QStringLiteral("?") : it->toString();
}

} // namespace

StatsLines statsLines(const std::vector<StatsReport> &reports, const VideoCounts &previous, double nowSeconds, bool video)
{
    // The last report of each kind wins.
    const QVariantMap *videoOut = nullptr, *videoIn = nullptr, *audioOut = nullptr, *audioIn = nullptr, *mic = nullptr;
    std::optional<double> estimate;
    for (const StatsReport &r : reports) {
        const QString kind = kindOf(r);
        if (r.type == u"outbound-rtp" && kind == u"video")
            videoOut = &r.values;
        else if (r.type == u"inbound-rtp" && kind == u"video")
            videoIn = &r.values;
        else if (r.type == u"outbound-rtp" && kind == u"audio")
            audioOut = &r.values;
        else if (r.type == u"inbound-rtp" && kind == u"audio")
            audioIn = &r.values;
        else if (r.type == u"media-source" && kind == u"audio")
            mic = &r.values;
        // Across several candidate pairs the highest outgoing bitrate is kept.
        if (r.type == u"candidate-pair")
            if (const auto bitrate = number(r.values, QStringLiteral("availableOutgoingBitrate")))
                estimate = estimate ? std::max(*estimate, *bitrate) : *bitrate;
    }

    StatsLines lines;
    const QString out = audioOut ? QStringLiteral("packets=") + count(audioOut, "packetsSent") + QStringLiteral(" bytes=")
                                       + count(audioOut, "bytesSent")
                                 : QStringLiteral("none");
    // A media-source report without a numeric level still prints "mic=0.0000".
    const QString level = mic ? QStringLiteral("mic=")
                                    + QString::number(number(*mic, QStringLiteral("audioLevel")).value_or(0), 'f', 4)
                              : QStringLiteral("mic=?");
    const QString in = audioIn ? QStringLiteral("packets=") + count(audioIn, "packetsReceived") + QStringLiteral(" bytes=")
                                     + count(audioIn, "bytesReceived")
                               : QStringLiteral("none");
    lines.audio = QStringLiteral("AUDIO out ") + out + u' ' + level + QStringLiteral(" | in ") + in;
    // An audio-only sample passes the previous counts and time on unchanged.
    lines.counts = previous;
    if (!video)
        return lines;

    // atSeconds 0 means there was no earlier sample, so the interval is 0. Example: previous 100
    // s, now 105 s gives 5.
    const double interval = previous.atSeconds == 0 ? 0 : nowSeconds - previous.atSeconds;
    const QString vout = videoOut ? sizeAndRate(*videoOut) + u' ' + rate(videoOut, "bytesSent", previous.bytesSent, interval)
                                        + QStringLiteral(" limit=") + text(*videoOut, "qualityLimitationReason")
                                  : QStringLiteral("none");
    const QString vin = videoIn ? sizeAndRate(*videoIn) + u' '
                                      + rate(videoIn, "bytesReceived", previous.bytesReceived, interval)
                                      + QStringLiteral(" lost=") + count(videoIn, "packetsLost")
                                      + QStringLiteral(" nack=") + count(videoIn, "nackCount")
                                      + QStringLiteral(" pli=") + count(videoIn, "pliCount")
                                : QStringLiteral("none");
    // The estimate is in bits per second: 1,500,000 shows as "est=1500kbps".
    const QString est = estimate ? QStringLiteral(" est=") + QString::number(qint64(std::round(*estimate / 1000)))
                                       + QStringLiteral("kbps")
                                 : QString();
    lines.video = QStringLiteral("VIDEO out ") + vout + est + QStringLiteral(" | in ") + vin;
    const auto whole = [](const QVariantMap *values, const char *key) {
        const std::optional<double> n = values ? number(*values, QLatin1String(key)) : std::nullopt;
        return n ? qint64(std::llround(*n)) : qint64(0);
    };
    // A missing byte count is stored as 0, so the next sample measures from zero.
    lines.counts = VideoCounts{whole(videoOut, "bytesSent"), whole(videoIn, "bytesReceived"), nowSeconds};
    return lines;
}

// sample() calls the mounted check and the log writer without testing them, so both must be set;
// the call source may be empty.
CallStatistics::CallStatistics(Scheduler &clock, LogWriter log, MountedCheck mounted, CallSource call, VideoFlag video,
                               QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_log(std::move(log))
    , m_mounted(std::move(mounted))
    , m_call(std::move(call))
    , m_video(std::move(video))
{
}

void CallStatistics::start()
{
    m_timer.cancel();
    // Zeroing the counts makes the first sample's video rates read "?kbps".
    m_counts = VideoCounts{};
    ++m_run;
    m_timer = m_clock.every(SampleEvery, this, [this] {
        auto running = sample();
        Q_UNUSED(running) // runs on by itself
    });
}

void CallStatistics::stop()
{
    m_timer.cancel();
    // The bump stops a sample still in flight from storing its counts.
    ++m_run;
}

QCoro::Task<> CallStatistics::sample()
{
    QPointer<CallStatistics> self(this);
    // Once the screen has gone, the sampling stops itself.
    if (!m_mounted()) {
        stop();
        co_return;
    }
    QPointer<ActiveCall> call = m_call ? m_call() : nullptr;
    // With no call, this sample is skipped but the timer keeps running.
    if (!call)
        co_return;
    // The run is taken before the await so a restart during it can be detected.
    const quint64 run = m_run;
    const std::optional<StatsResult> result = co_await call->statistics();
    if (!self)
        co_return;
    if (!result) // no peer connection yet
        co_return;
    // The screen may have gone while the statistics were awaited.
    if (!m_mounted()) {
        stop();
        co_return;
    }
    if (!result->ok()) {
        m_log(QStringLiteral("Call stats unavailable: ") + result->error);
        // A failure from an earlier run does not stop a run that has since restarted.
        if (run == m_run)
            stop();
        co_return;
    }
    // Monotonic seconds, so changing the system clock does not distort the rates.
    const double now = double(m_clock.monotonicMs()) / 1000;
    const StatsLines lines = statsLines(result->reports, m_counts, now, m_video());
    m_log(lines.audio);
    if (lines.video)
        m_log(*lines.video);
    if (run == m_run)
        m_counts = lines.counts;
}

} // namespace tellwick
