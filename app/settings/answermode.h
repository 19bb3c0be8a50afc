#pragma once

#include "core/jsonutil.h"
#include "records/hooks.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

class LineApi;

// How the line's calls are answered: the answer mode the service holds
// ("off", "noanswer" or "full") and the ring time before the agent picks up.
// Changes show only once the service accepted them; one is in flight at a
// time.
class AnswerMode : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(QString aiMode READ aiModeText NOTIFY changed)
    Q_PROPERTY(int ringSeconds READ ringSeconds NOTIFY changed)
    Q_PROPERTY(bool savingMode READ savingMode NOTIFY changed)
    Q_PROPERTY(QString modeError READ modeErrorText NOTIFY changed)
    Q_PROPERTY(bool ringTimeShown READ ringTimeShown NOTIFY changed)
    Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
public:
    static constexpr int MinRingSeconds = 5;
    static constexpr int MaxRingSeconds = 45;

    // The modes in the order they are listed, with their titles.
    struct Mode {
        QString key;
        QString title;
        QString subtitle;
    };
    static const QList<Mode> &modes();
    // The ring time is offered and sent only for these modes.
    static bool usesRingTime(const std::optional<QString> &mode);
    // A mode's title and subtitle as listed.
    Q_INVOKABLE static QString titleOf(const QString &key);
    Q_INVOKABLE static QString subtitleOf(const QString &key);

    AnswerMode(LineApi &api, MountedCheck mounted, QObject *parent = nullptr);

    const std::optional<QString> &aiMode() const { return m_aiMode; }
    QString aiModeText() const { return m_aiMode.value_or(QString()); }
    int ringSeconds() const { return m_ringSeconds; }
    bool savingMode() const { return m_savingMode; }
    const std::optional<QString> &modeError() const { return m_modeError; }
    QString modeErrorText() const { return m_modeError.value_or(QString()); }
    bool ringTimeShown() const { return usesRingTime(m_aiMode); }
    // The line under the modes: the last error, or what the mode means now.
    QString footnote() const;

    // Takes "ai_mode" and, when it is an integer, "ring_seconds" of the
    // line's status reply.
    void takeStatus(const json::Json &status);
    // Forgets the line's mode (another line is in use); a change still in
    // flight for the old line is dropped when it is answered.
    void reset();

    // Asks the service for `mode`; for "noanswer" and "off" with the ring
    // time `ring`, or the current one when none is given. Does nothing while
    // a change is in flight.
    QCoro::Task<> setAnswerMode(QString mode, std::optional<int> ring = std::nullopt);
    Q_INVOKABLE void choose(const QString &mode) { setAnswerMode(mode); }

    // The ring-time slider: moving it shows the rounded value at once;
    // releasing it sends that value with the current mode.
    Q_INVOKABLE void slideRing(double seconds);
    Q_INVOKABLE void releaseRing(double seconds);

Q_SIGNALS:
    void changed();

private:
    static int ringFrom(double seconds);

    LineApi &m_api;
    MountedCheck m_mounted;
    std::optional<QString> m_aiMode;
    int m_ringSeconds = 20;
    bool m_savingMode = false;
    std::optional<QString> m_modeError;
    quint64 m_generation = 0; // raised by reset()
};

} // namespace tellwick
