#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tellwick {

class KeyValueStore;
class MediaEngine;
class Scheduler;

// The running, human-readable log of what the softphone does: shown under the
// sign-in form and in the settings' diagnostics, kept across restarts and
// echoed to standard output. Written only through write().
class ActivityLog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The log belongs to the main screen state")
    Q_PROPERTY(QStringList lines READ lines NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    static constexpr int MaxLines = 200;
    static inline const QString StoreKey = QStringLiteral("tellwick.softphone.log");
    static inline const QString RestartMarker = QStringLiteral("──── app restarted here ────");
    static inline const QString EmptyText = QStringLiteral("Nothing logged yet.");

    ActivityLog(Scheduler &clock, KeyValueStore &store, QObject *parent = nullptr);

    const QStringList &lines() const { return m_lines; }
    // The whole log as one text, or the empty-log note.
    QString text() const;

    // Appends a stamped line, echoes it to standard output and stores the log.
    Q_INVOKABLE void write(const QString &text);
    // Stores the newest lines under the log key; failures are ignored.
    QCoro::Task<> persistLog();
    // Puts the stored lines and the restart marker in front of this run's lines.
    QCoro::Task<> restoreLog();
    // One line naming the microphones and sound outputs the media engine sees.
    QCoro::Task<> logDesktopAudio(MediaEngine &media);

    // Where the console echo goes; standard output unless a test redirects it.
    void setEchoEnabled(bool enabled) { m_echo = enabled; }

Q_SIGNALS:
    void changed();

private:
    void trim();

    Scheduler &m_clock;
    QPointer<KeyValueStore> m_store;
    QStringList m_lines;
    bool m_echo = true;
};

} // namespace tellwick
