#pragma once

#include "player/soundplayer.h"

#include <QObject>

#include <memory>

class QSoundEffect;

namespace tellwick {

// Plays sound files (WAV) on the desktop's default sound output through Qt
// Multimedia. With no sound output (no sound server) it refuses to play
// with an error, where QSoundEffect itself would stay silent.
class AudioPlayer : public QObject, public SoundPlayer
{
    Q_OBJECT
public:
    enum class Context { Default, InCall };

    explicit AudioPlayer(QObject *parent = nullptr);
    ~AudioPlayer() override;

    void setLooping(bool looping) override { m_looping = looping; }
    bool isLooping() const override { return m_looping; }
    QCoro::Task<QString> play(QString file, double volume) override;
    void stop() override;

    // Phones route sounds by context; it changes nothing on the desktop.
    void setAudioContext(Context context) { m_context = context; }
    Context audioContext() const { return m_context; }
    // Stops and plays nothing more (the main screen is going).
    void release();
    bool isReleased() const { return m_released; }
    // The file being played, empty when nothing is.
    QString playing() const;

private:
    std::unique_ptr<QSoundEffect> m_effect;
    bool m_looping = false;
    bool m_released = false;
    Context m_context = Context::Default;
};

} // namespace tellwick
