#pragma once

// The softphone's sounds, synthesised: keypad tones as the DTMF pair of
// their key, and six ringtones, as 16-bit mono samples at SampleRate.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tonesynth {

inline constexpr int SampleRate = 22050;

// The low and high frequency of a keypad key (ITU-T Q.23); {0, 0} for a key
// that is not on the keypad.
std::pair<int, int> keyFrequencies(char key);
// "0" to "9", "star" and "hash".
std::string keyFileName(char key);
// 150 ms of the key's pair, faded in and out over 5 ms.
std::vector<std::int16_t> keyTone(char key);

// "classic", "single", "bell", "chirp", "rise", "soft", in this order.
const std::vector<std::string> &ringtoneNames();
// One cycle of the ringtone, silence included, so that repeating it rings
// with the right cadence; empty for an unknown name.
std::vector<std::int16_t> ringtone(const std::string &name);

// The samples as a WAV file (PCM, mono, 16 bits, SampleRate).
std::vector<std::uint8_t> wav(const std::vector<std::int16_t> &samples);

} // namespace tonesynth
