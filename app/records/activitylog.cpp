/*
 * Keeps a capped, time-stamped list of log lines and announces each change through changed(),
 * which both QML properties use. Each write stamps the line with the scheduler's clock, trims the
 * list to the newest MaxLines lines, notifies, optionally echoes to standard output and starts a
 * store write. restoreLog puts the stored lines ahead of this run's lines, with the restart marker
 * between them, and trims again, so the oldest stored lines are dropped first. The store is held
 * by a QPointer, and persist and restore do nothing once it is gone.
 */
#include "records/activitylog.h"

#include "core/scheduler.h"
#include "media/mediaengine.h"
#include "store/keyvaluestore.h"

#include <cstdio>

namespace tellwick {

ActivityLog::ActivityLog(Scheduler &clock, KeyValueStore &store, QObject *parent)
    : QObject(parent), m_clock(clock), m_store(&store)
{
}

QString ActivityLog::text() const
{
    // Lines are joined with single newlines and no trailing one; an empty list gives the EmptyText
    // note instead of an empty string.
    return m_lines.isEmpty() ? EmptyText : m_lines.join(QLatin1Char('\n'));
}

void ActivityLog::trim()
{
    // Drops from the front, so the newest lines stay: 203 lines lose their first 3 and keep 200.
    if (m_lines.size() > MaxLines)
        m_lines.erase(m_lines.begin(), m_lines.begin() + (m_lines.size() - MaxLines));
}

void ActivityLog::write(const QString &text)
{
    // Only the time of day is stamped, with no date, so lines from different days that a restore
    // brings back look alike.
    const QString stamp = m_clock.now().time().toString(QStringLiteral("HH:mm:ss"));
    m_lines.append(stamp + QStringLiteral("  ") + text);
    trim();
    Q_EMIT changed();
    if (m_echo) {
        // The echo carries the raw text under the "[softphone] " prefix, not the stamped line, and
        // is flushed after every line so it shows at once.
        const QByteArray out = QByteArrayLiteral("[softphone] ") + text.toUtf8() + '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fflush(stdout);
    }
    // The returned task is discarded: write does not wait for the store.
    persistLog();
}

QCoro::Task<> ActivityLog::persistLog()
{
    if (!m_store)
        co_return;
    // The store writes the list as it stands now; a later write supersedes it.
    co_await m_store->setStringList(StoreKey, m_lines.mid(std::max<qsizetype>(0, m_lines.size() - MaxLines)));
}

QCoro::Task<> ActivityLog::restoreLog()
{
    if (!m_store)
        co_return;
    // Guards against the log being destroyed while the read is pending; nothing below may touch
    // members if it was.
    QPointer<ActivityLog> self(this);
    const std::optional<QStringList> stored = co_await m_store->getStringList(StoreKey);
    // A missing value, a failed read or an empty stored list leaves this run's lines as they are,
    // with no restart marker added.
    if (!self || !stored || stored->isEmpty())
        co_return;
    QStringList merged = *stored;
    merged.append(RestartMarker);
    merged.append(m_lines);
    m_lines = std::move(merged);
    // For example, 200 stored lines, the marker and 5 new lines make 206, and trimming drops the 6
    // oldest stored lines.
    trim();
    Q_EMIT changed();
}

QCoro::Task<> ActivityLog::logDesktopAudio(MediaEngine &media)
{
    QPointer<ActivityLog> self(this);
    // The log may be destroyed while the engine lists its devices, so self is checked before
    // writing.
    const DeviceListResult result = co_await media.enumerateDevices();
    if (!self)
        co_return;
    if (!result.ok) {
        write(QStringLiteral("Could not list audio devices: ") + result.error);
        co_return;
    }
    QStringList microphones, outputs;
    // Only the audioinput and audiooutput kinds are counted; any other kind is skipped.
    for (const MediaDeviceInfo &d : result.devices) {
        if (d.kind == QLatin1String("audioinput"))
            microphones << d.label;
        else if (d.kind == QLatin1String("audiooutput"))
            outputs << d.label;
    }
    // When a kind has no devices, nothing follows its label, e.g. "Microphones:  | sound outputs:
    // Speakers".
    write(QStringLiteral("Microphones: ") + microphones.join(QStringLiteral(", ")) + QStringLiteral(" | sound outputs: ")
          + outputs.join(QStringLiteral(", ")));
}

} // namespace tellwick
