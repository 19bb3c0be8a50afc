#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace tellwick {

// What the softphone's sounds are played with: one sound at a time, once or
// repeated until stopped. AudioPlayer is the real one; tests record instead.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // Repeats every sound it plays until stopped (else plays it once).
    virtual void setLooping(bool looping) = 0;
    virtual bool isLooping() const = 0;
    // Plays the file at `volume` (0..1), replacing what was playing; an
    // error text when it cannot (no such file, no sound output).
    virtual QCoro::Task<QString> play(QString file, double volume) = 0;
    virtual void stop() = 0;
};

} // namespace tellwick
