#pragma once

#include "player/audioplayer.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tellwick {

// The ringtone, the ringback and the key tones, with their two players.
class CallTones : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(QString ringtone READ ringtone NOTIFY changed)
public:
    explicit CallTones(QObject *parent = nullptr) : QObject(parent) {}

    AudioPlayer &ringPlayer() { return m_ringPlayer; }
    AudioPlayer &tonePlayer() { return m_tonePlayer; }
    bool ringing() const { return m_ringing; }
    bool ringback() const { return m_ringback; }
    const QString &ringtone() const { return m_ringtone; }

    // The ringtone for an incoming call and the ringback while the far end
    // rings. The sounds arrive with the tones; these follow the states.
    void startRinging() { setRinging(true); }
    void stopRinging() { setRinging(false); }
    void startRingback() { setRingback(true); }
    void stopRingback() { setRingback(false); }

    // Reads the chosen ringtone back; the choice arrives with the tones.
    QCoro::Task<> restoreRingtone() { co_return; }
    void releasePlayers()
    {
        m_ringPlayer.release();
        m_tonePlayer.release();
    }

Q_SIGNALS:
    void changed();

private:
    void setRinging(bool on)
    {
        if (on == m_ringing)
            return;
        m_ringing = on;
        Q_EMIT changed();
    }
    void setRingback(bool on)
    {
        if (on == m_ringback)
            return;
        m_ringback = on;
        Q_EMIT changed();
    }

    AudioPlayer m_ringPlayer;
    AudioPlayer m_tonePlayer;
    bool m_ringing = false;
    bool m_ringback = false;
    QString m_ringtone = QStringLiteral("classic");
};

} // namespace tellwick
