#pragma once

#include "records/hooks.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tellwick {

class KeyValueStore;
class SoundPlayer;

// The ringtone, the ringback and the key tones. Two players, so the ringtone
// never cuts off the others: the ring player for the ringtone alone, the
// tone player for the ringback, key tones and previews. The sounds are the
// packaged files "ringtones/<key>.wav" and "dtmf/<key>.wav".
class CallTones : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(QString ringtone READ ringtone NOTIFY changed)
    Q_PROPERTY(QStringList ringtoneKeys READ ringtoneKeys CONSTANT)
    Q_PROPERTY(QStringList ringtoneLabels READ ringtoneLabels CONSTANT)
public:
    static inline const QString RingtoneKey = QStringLiteral("tellwick.softphone.ringtone");
    static inline const QString RingtoneTitleKey = QStringLiteral("tellwick.softphone.ringtone.title");

    // `sounds` is the folder holding ringtones/ and dtmf/.
    CallTones(SoundPlayer &ringPlayer, SoundPlayer &tonePlayer, QString sounds, KeyValueStore &store, LogWriter log,
              QObject *parent = nullptr);

    bool ringing() const { return m_ringing; }
    bool ringback() const { return m_ringback; }
    const QString &ringtone() const { return m_ringtone; }
    static QStringList ringtoneKeys();
    static QStringList ringtoneLabels();

    // Chooses a ringtone from the catalogue (others are ignored), stores it
    // and, unless the phone is ringing, plays it once as a preview.
    Q_INVOKABLE void setRingtone(const QString &key);
    // Reads the stored choice back: a catalogue key or a phone's system tone.
    QCoro::Task<> restoreRingtone();

    // The ringtone of an incoming call, repeating; a second start changes
    // nothing. Stopping also stops the ringback.
    void startRinging();
    void stopRinging();
    // The far end rings: the classic ring, repeating, on the tone player.
    void startRingback();
    void stopRingback();
    // A keypad key's tone, once; it silences the ringback's sound.
    Q_INVOKABLE void playTone(const QString &key);

Q_SIGNALS:
    void changed();

private:
    QString ringtoneFile(const QString &key) const;
    QString keyToneFile(const QString &key) const;
    void setRinging(bool on);
    void setRingback(bool on);
    static QCoro::Task<> playAndReport(QPointer<CallTones> self, SoundPlayer *player, QString file, double volume,
                                       QString failure);

    SoundPlayer &m_ringPlayer;
    SoundPlayer &m_tonePlayer;
    QString m_sounds;
    QPointer<KeyValueStore> m_store;
    LogWriter m_log;
    bool m_ringing = false;
    bool m_ringback = false;
    QString m_ringtone = QStringLiteral("classic");
    QString m_systemTitle;
};

} // namespace tellwick
