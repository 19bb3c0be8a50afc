#pragma once

#include <QObject>

namespace tellwick {

// An audio file player with a repeat and a play-once mode. The sounds arrive
// with the tones; until then it only keeps its settings.
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    enum class Context { Default, InCall };

    explicit AudioPlayer(QObject *parent = nullptr) : QObject(parent) {}
    void setLooping(bool looping) { m_looping = looping; }
    bool isLooping() const { return m_looping; }
    void setAudioContext(Context context) { m_context = context; }
    Context audioContext() const { return m_context; }
    void release() { m_released = true; }
    bool isReleased() const { return m_released; }

private:
    bool m_looping = false;
    bool m_released = false;
    Context m_context = Context::Default;
};

} // namespace tellwick
