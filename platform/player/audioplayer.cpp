#include "player/audioplayer.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroSignal>

using namespace std::chrono_literals;

namespace tellwick {

AudioPlayer::AudioPlayer(QObject *parent) : QObject(parent) {}

AudioPlayer::~AudioPlayer() = default;

QCoro::Task<QString> AudioPlayer::play(QString file, double volume)
{
    if (m_released)
        co_return QStringLiteral("the player has been released");
    if (!QFileInfo(file).isFile())
        co_return QStringLiteral("no sound file ") + QFileInfo(file).fileName();
    // QSoundEffect plays into nothing, without an error, where there is no
    // sound output: say so here.
    if (QMediaDevices::audioOutputs().isEmpty())
        co_return QStringLiteral("no sound output on this computer");
    if (!m_effect)
        m_effect = std::make_unique<QSoundEffect>();
    QPointer<AudioPlayer> self(this);
    QSoundEffect *effect = m_effect.get();
    effect->stop();
    effect->setLoopCount(m_looping ? QSoundEffect::Infinite : 1);
    effect->setVolume(float(std::clamp(volume, 0.0, 1.0)));
    const QUrl source = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    if (effect->source() != source)
        effect->setSource(source);
    // Loading is asynchronous; a file Qt cannot read ends in Error.
    while (effect->status() == QSoundEffect::Loading || effect->status() == QSoundEffect::Null) {
        const auto changed = co_await qCoro(effect, &QSoundEffect::statusChanged, 2s);
        if (!self)
            co_return QStringLiteral("the player has gone");
        if (!changed)
            co_return QStringLiteral("the sound ") + QFileInfo(file).fileName() + QStringLiteral(" did not load");
    }
    if (effect->status() == QSoundEffect::Error)
        co_return QStringLiteral("the sound ") + QFileInfo(file).fileName() + QStringLiteral(" cannot be played");
    if (m_released)
        co_return QStringLiteral("the player has been released");
    effect->play();
    co_return QString();
}

void AudioPlayer::stop()
{
    if (m_effect)
        m_effect->stop();
}

void AudioPlayer::release()
{
    m_released = true;
    stop();
}

QString AudioPlayer::playing() const
{
    return m_effect && m_effect->isPlaying() ? m_effect->source().toLocalFile() : QString();
}

} // namespace tellwick
