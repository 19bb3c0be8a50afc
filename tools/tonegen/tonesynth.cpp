#include "tonesynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tonesynth {

namespace {

constexpr double Pi = 3.14159265358979323846;

int samplesFor(double seconds)
{
    return int(std::lround(seconds * SampleRate));
}

// Adds `seconds` of the sum of the given frequencies at `level` (0..1 of
// full scale, shared among them), with short fades so no edge clicks.
void tone(std::vector<std::int16_t> &out, double seconds, std::initializer_list<double> frequencies, double level,
          double fade = 0.005)
{
    const int n = samplesFor(seconds);
    const int fadeSamples = std::max(1, samplesFor(fade));
    const double each = level / double(frequencies.size());
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / SampleRate;
        double v = 0;
        for (const double f : frequencies)
            v += std::sin(2 * Pi * f * t);
        const double envelope = std::min({1.0, double(i) / fadeSamples, double(n - 1 - i) / fadeSamples});
        out.push_back(std::int16_t(std::lround(32767 * each * v * std::max(0.0, envelope))));
    }
}

void silence(std::vector<std::int16_t> &out, double seconds)
{
    out.insert(out.end(), std::size_t(samplesFor(seconds)), 0);
}

// A note that swells in and out over its whole length.
void swell(std::vector<std::int16_t> &out, double seconds, double frequency, double level)
{
    const int n = samplesFor(seconds);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / SampleRate;
        const double envelope = std::sin(Pi * double(i) / double(n));
        out.push_back(std::int16_t(std::lround(32767 * level * envelope * envelope * std::sin(2 * Pi * frequency * t))));
    }
}

// An old handset's bell: two clappers striking 20 times a second.
void bell(std::vector<std::int16_t> &out, double seconds, double level)
{
    const int n = samplesFor(seconds);
    const int fadeSamples = samplesFor(0.01);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / SampleRate;
        const double strike = std::fmod(t * 20, 1.0); // 0..1 within each strike
        const double decay = std::exp(-strike * 4);
        const double v = 0.6 * std::sin(2 * Pi * 1100 * t) + 0.4 * std::sin(2 * Pi * 1650 * t);
        const double envelope = std::min({1.0, double(i) / fadeSamples, double(n - 1 - i) / fadeSamples});
        out.push_back(std::int16_t(std::lround(32767 * level * decay * v * envelope)));
    }
}

} // namespace

std::pair<int, int> keyFrequencies(char key)
{
    static const char *const rows[] = {"123", "456", "789", "*0#"};
    static const int low[] = {697, 770, 852, 941};
    static const int high[] = {1209, 1336, 1477};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (rows[r][c] == key)
                return {low[r], high[c]};
    return {0, 0};
}

std::string keyFileName(char key)
{
    if (key == '*')
        return "star";
    if (key == '#')
        return "hash";
    return std::string(1, key);
}

std::vector<std::int16_t> keyTone(char key)
{
    std::vector<std::int16_t> out;
    const auto [low, high] = keyFrequencies(key);
    if (low == 0)
        return out;
    tone(out, 0.15, {double(low), double(high)}, 0.6);
    return out;
}

const std::vector<std::string> &ringtoneNames()
{
    static const std::vector<std::string> names{"classic", "single", "bell", "chirp", "rise", "soft"};
    return names;
}

std::vector<std::int16_t> ringtone(const std::string &name)
{
    std::vector<std::int16_t> out;
    if (name == "classic") {
        // The Irish (and British) double ring: 400 + 450 Hz, 0.4 s on, 0.2 s
        // off, 0.4 s on, 2 s off.
        tone(out, 0.4, {400, 450}, 0.7, 0.01);
        silence(out, 0.2);
        tone(out, 0.4, {400, 450}, 0.7, 0.01);
        silence(out, 2.0);
    } else if (name == "single") {
        tone(out, 1.2, {425}, 0.6, 0.02);
        silence(out, 2.0);
    } else if (name == "bell") {
        bell(out, 1.0, 0.6);
        silence(out, 0.4);
        bell(out, 1.0, 0.6);
        silence(out, 1.8);
    } else if (name == "chirp") {
        for (const double f : {880.0, 1109.0, 1319.0}) {
            tone(out, 0.12, {f}, 0.55, 0.01);
            silence(out, 0.05);
        }
        silence(out, 1.6);
    } else if (name == "rise") {
        for (const double f : {523.0, 659.0, 784.0, 1047.0}) {
            tone(out, 0.09, {f}, 0.55, 0.008);
            silence(out, 0.02);
        }
        silence(out, 0.3);
        for (const double f : {523.0, 659.0, 784.0, 1047.0}) {
            tone(out, 0.09, {f}, 0.55, 0.008);
            silence(out, 0.02);
        }
        silence(out, 1.6);
    } else if (name == "soft") {
        swell(out, 1.6, 587, 0.45);
        silence(out, 1.6);
    }
    return out;
}

std::vector<std::uint8_t> wav(const std::vector<std::int16_t> &samples)
{
    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    auto text = [&out](const char *s) { out.insert(out.end(), s, s + 4); };
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&out](std::uint16_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    text("RIFF");
    u32(36 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(SampleRate);
    u32(SampleRate * 2);
    u16(2);
    u16(16);
    text("data");
    u32(dataBytes);
    for (const std::int16_t s : samples)
        u16(std::uint16_t(s));
    return out;
}

} // namespace tonesynth
