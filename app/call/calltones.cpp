/*
 * Chooses and plays the call sounds. The ring player loops the chosen ringtone for incoming calls.
 * The tone player is shared by ringback, ringtone previews and keypad tones, so each of these
 * interrupts whatever it was playing. The ringtone choice is saved in the key-value store and
 * restored from it. A stored "sys:" key is accepted on restore but nothing is played for it.
 */
#include "call/calltones.h"

#include "player/soundplayer.h"
#include "store/keyvaluestore.h"

namespace tellwick {

namespace {

struct Ringtone {
    // The ringtone's file name and its stored value.
    const char *key;
    const char *label;
};

// The catalogue, in the order the settings list it.
constexpr Ringtone Catalogue[] = {
    {"classic", "Classic  ·  Irish double ring"}, {"single", "Single  ·  long ring"},
    {"bell", "Bell  ·  old handset"},             {"chirp", "Chirp  ·  three rising notes"},
    {"rise", "Rise  ·  quick arpeggio"},          {"soft", "Soft  ·  gentle swell"},
};

bool isSystemTone(const QString &key)
{
    // Keys with the "sys:" prefix are not in the catalogue and have no file.
    return key.startsWith(QLatin1String("sys:"));
}

} // namespace

CallTones::CallTones(SoundPlayer &ringPlayer, SoundPlayer &tonePlayer, QString sounds, KeyValueStore &store,
                     LogWriter log, QObject *parent)
    : QObject(parent)
    , m_ringPlayer(ringPlayer)
    , m_tonePlayer(tonePlayer)
    , m_sounds(std::move(sounds))
    , m_store(&store)
    , m_log(std::move(log))
{
    // Set once here; the ring player is never switched back to playing once.
    m_ringPlayer.setLooping(true);
}

QStringList CallTones::ringtoneKeys()
{
    QStringList keys;
    for (const Ringtone &r : Catalogue)
        keys << QString::fromUtf8(r.key);
    return keys;
}

// In the same order as ringtoneKeys(), so the same index pairs a key with its label.
QStringList CallTones::ringtoneLabels()
{
    QStringList labels;
    for (const Ringtone &r : Catalogue)
        labels << QString::fromUtf8(r.label);
    return labels;
}

QString CallTones::ringtoneFile(const QString &key) const
{
    // Example: sounds "/s" and key "bell" give "/s/ringtones/bell.wav".
    return m_sounds + QStringLiteral("/ringtones/") + key + QStringLiteral(".wav");
}

QString CallTones::keyToneFile(const QString &key) const
{
    // "*" maps to star.wav and "#" to hash.wav; digits keep their own name, e.g. "5.wav".
    const QString name = key == QLatin1String("*") ? QStringLiteral("star") : key == QLatin1String("#") ? QStringLiteral("hash") : key;
    return m_sounds + QStringLiteral("/dtmf/") + name + QStringLiteral(".wav");
}

void CallTones::setRinging(bool on)
{
    if (on == m_ringing)
        return;
    m_ringing = on;
    Q_EMIT changed();
}

void CallTones::setRingback(bool on)
{
    if (on == m_ringback)
        return;
    m_ringback = on;
    Q_EMIT changed();
}

// Takes a guarded self pointer and copies of the strings because it can outlive the call. An empty
// failure prefix drops errors silently.
QCoro::Task<> CallTones::playAndReport(QPointer<CallTones> self, SoundPlayer *player, QString file, double volume,
                                       QString failure)
{
    const QString error = co_await player->play(file, volume);
    if (!error.isEmpty() && !failure.isEmpty() && self && self->m_log)
        self->m_log(failure + error);
}

void CallTones::setRingtone(const QString &key)
{
    // Keys outside the catalogue, "sys:" keys included, are ignored here.
    if (!ringtoneKeys().contains(key))
        return;
    if (key != m_ringtone) {
        m_ringtone = key;
        Q_EMIT changed();
    }
    if (m_store) {
        [](QPointer<KeyValueStore> store, QString key) -> QCoro::Task<> {
            // The store is checked again after the await. The stored title is removed only after
            // the new key was saved.
            if (!store || !co_await store->setString(CallTones::RingtoneKey, key) || !store)
                co_return;
            co_await store->remove(CallTones::RingtoneTitleKey);
        }(m_store, key);
    }
    // No preview plays while an incoming call is ringing.
    if (m_ringing)
        return;
    // The preview, once, on the tone player.
    m_tonePlayer.stop();
    m_tonePlayer.setLooping(false);
    playAndReport(this, &m_tonePlayer, ringtoneFile(key), 0.7, QString());
}

QCoro::Task<> CallTones::restoreRingtone()
{
    QPointer<CallTones> self(this);
    if (!m_store)
        co_return;
    const std::optional<QString> stored = co_await m_store->getString(RingtoneKey);
    // Nothing stored leaves the current ringtone in place.
    if (!self || !stored)
        co_return;
    if (isSystemTone(*stored)) {
        // A phone's own tone; the desktop keeps it and rings silently.
        const std::optional<QString> title = m_store ? co_await m_store->getString(RingtoneTitleKey) : std::nullopt;
        if (!self)
            co_return;
        m_systemTitle = title.value_or(QStringLiteral("Phone ringtone"));
    } else if (!ringtoneKeys().contains(*stored)) {
        co_return;
    }
    m_ringtone = *stored;
    Q_EMIT changed();
}

void CallTones::startRinging()
{
    if (m_ringing)
        return;
    setRinging(true);
    // A system tone counts as ringing but plays nothing.
    if (isSystemTone(m_ringtone))
        return;
    playAndReport(this, &m_ringPlayer, ringtoneFile(m_ringtone), 1.0, QStringLiteral("Ringer failed: "));
}

void CallTones::stopRinging()
{
    // Ringback stops even when the ringer was not on.
    stopRingback();
    if (!m_ringing)
        return;
    setRinging(false);
    m_ringPlayer.stop();
}

void CallTones::startRingback()
{
    if (m_ringback)
        return;
    setRingback(true);
    m_tonePlayer.setLooping(true);
    // Ringback is the classic ringtone looped at half volume on the tone player.
    playAndReport(this, &m_tonePlayer, ringtoneFile(QStringLiteral("classic")), 0.5, QStringLiteral("Ringback failed: "));
}

void CallTones::stopRingback()
{
    if (!m_ringback)
        return;
    setRingback(false);
    m_tonePlayer.stop();
    m_tonePlayer.setLooping(false);
}

void CallTones::playTone(const QString &key)
{
    // A keypad tone cuts off any preview or ringback on the tone player.
    m_tonePlayer.stop();
    m_tonePlayer.setLooping(false);
    playAndReport(this, &m_tonePlayer, keyToneFile(key), 0.6, QString());
}

} // namespace tellwick
