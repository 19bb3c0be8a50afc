#pragma once

#include "core/scheduler.h"
#include "media/peerconnection.h"
#include "records/hooks.h"
#include "sip/activecall.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace tellwick {

// The byte counts and the moment of the previous video sample of a call,
// from which the next one's rates are worked out.
struct VideoCounts
{
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
    double atSeconds = 0; // 0: no sample yet
};

// What one statistics sample writes: the audio line, the video line of a
// video call, and the counts the next sample's rates start from.
struct StatsLines
{
    QString audio;
    std::optional<QString> video;
    VideoCounts counts;
};

// The lines of one sample of a call's statistics reports, taken `nowSeconds`
// into the monotonic clock; `video` adds the video line.
StatsLines statsLines(const std::vector<StatsReport> &reports, const VideoCounts &previous, double nowSeconds,
                      bool video);

// The call's statistics in the activity log: every 5 s from start() to
// stop(), an "AUDIO out" line, and in a video call a "VIDEO out" line with
// the rates since the previous sample.
class CallStatistics : public QObject
{
    Q_OBJECT
public:
    using CallSource = std::function<ActiveCall *()>;
    using VideoFlag = std::function<bool()>;

    CallStatistics(Scheduler &clock, LogWriter log, MountedCheck mounted, CallSource call, VideoFlag video,
                   QObject *parent = nullptr);

    // Starts afresh (a running timer is replaced; the counts start at 0).
    void start();
    void stop();
    bool running() const { return m_timer.isActive(); }
    // One sample now; what the timer runs.
    QCoro::Task<> sample();

private:
    Scheduler &m_clock;
    LogWriter m_log;
    MountedCheck m_mounted;
    CallSource m_call;
    VideoFlag m_video;
    Timer m_timer;
    VideoCounts m_counts;
    // Bumped by start() and stop(): a sample under way when the statistics
    // restarted or stopped does not carry its counts into the new run.
    quint64 m_run = 0;
};

} // namespace tellwick
