#pragma once

// What the tests hear: a WAV file, or what a PulseAudio sink plays (read
// from its monitor with parec), and whether a tone of a given pitch stands
// out in it.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <vector>

namespace tellwick::testing {

// Mono 16-bit sound (the first channel of what was read).
struct Sound
{
    int rate = 0;
    std::vector<qint16> samples;
};

// A 16-bit PCM WAV file. A data chunk whose length was never filled in (a
// file still being written) runs to the end of the file. Empty on any other
// format.
inline Sound readWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    int channels = 0;
    int bits = 0;
    Sound sound;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype length = u32(at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            if (u16(body) != 1) // PCM
                return {};
            channels = u16(body + 2);
            sound.rate = int(u32(body + 4));
            bits = u16(body + 14);
        } else if (id == "data") {
            if (channels < 1 || bits != 16)
                return {};
            const qsizetype end = (length == 0 || body + length > bytes.size()) ? bytes.size() : body + length;
            for (qsizetype s = body; s + 2 * channels <= end; s += 2 * channels)
                sound.samples.push_back(qint16(u16(s)));
            return sound;
        }
        at = body + length + (length & 1);
    }
    return {};
}

// Whether `hz` stands out in a stretch of sound: the share of its energy at
// that pitch (Goertzel), 1 for a pure tone, and its loudness.
struct Stretch
{
    double share = 0;
    double rms = 0; // of full scale 32768
};

inline Stretch measure(const qint16 *samples, int count, int rate, double hz)
{
    if (count <= 0 || rate <= 0)
        return {};
    const double w = 2 * std::numbers::pi * hz / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (int i = 0; i < count; ++i) {
        const double x = samples[i];
        energy += x * x;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    if (energy <= 0)
        return {};
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2; // |X(hz)|^2
    return {std::min(1.0, 2 * power / (count * energy)), std::sqrt(energy / count) / 32768.0};
}

// The 100 ms stretches of `sound` in which `hz` carries at least `share` of
// the energy at no less than `rms` of full scale (-40 dBFS by default).
inline int stretchesWithTone(const Sound &sound, double hz, double share = 0.6, double rms = 0.01)
{
    const int n = sound.rate / 10;
    int found = 0;
    for (size_t at = 0; n > 0 && at + size_t(n) <= sound.samples.size(); at += size_t(n)) {
        const Stretch s = measure(sound.samples.data() + at, n, sound.rate, hz);
        if (s.share >= share && s.rms >= rms)
            ++found;
    }
    return found;
}

// What a PulseAudio sink plays (the default one unless told), from its
// monitor, at 16 kHz mono; kept from start() on.
class SinkRecorder
{
public:
    ~SinkRecorder() { stop(); }

    // An empty text on success, else what went wrong.
    QString start(const QString &monitor = QStringLiteral("@DEFAULT_MONITOR@"))
    {
        const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (parec.isEmpty())
            return QStringLiteral("parec is not installed (scripts/setup installs pulseaudio-utils)");
        // Without a short latency parec hands out what it read in fragments
        // of two seconds.
        m_process.start(parec, {QStringLiteral("--device=") + monitor, QStringLiteral("--raw"),
                                QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("parec did not start");
        return {};
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    // Everything heard so far.
    Sound heard()
    {
        m_bytes += m_process.readAllStandardOutput();
        Sound sound{kRate, {}};
        sound.samples.resize(size_t(m_bytes.size() / 2));
        for (size_t i = 0; i < sound.samples.size(); ++i)
            sound.samples[i] = qFromLittleEndian<qint16>(m_bytes.constData() + 2 * i);
        return sound;
    }
    // Forgets what was heard so far.
    void clear()
    {
        m_process.readAllStandardOutput();
        m_bytes.clear();
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

    static constexpr int kRate = 16000;

private:
    QProcess m_process;
    QByteArray m_bytes;
};

} // namespace tellwick::testing
