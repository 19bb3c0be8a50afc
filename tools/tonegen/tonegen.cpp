// tellwick_tonegen OUTDIR: writes the sounds the softphone plays, as 16-bit
// mono WAV files at 22050 Hz: the six ringtones under OUTDIR/ringtones/ and
// the twelve keypad tones (DTMF pairs) under OUTDIR/dtmf/. Plain C++, so the
// build makes them without anything else installed.

#include "tonesynth.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

bool writeWav(const std::filesystem::path &path, const std::vector<std::int16_t> &samples)
{
    const std::vector<std::uint8_t> bytes = tonesynth::wav(samples);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(root / "ringtones", error);
    std::filesystem::create_directories(root / "dtmf", error);
    for (const std::string &name : tonesynth::ringtoneNames()) {
        if (!writeWav(root / "ringtones" / (name + ".wav"), tonesynth::ringtone(name))) {
            std::fprintf(stderr, "cannot write the ringtone %s\n", name.c_str());
            return 1;
        }
    }
    for (const char key : std::string("0123456789*#")) {
        if (!writeWav(root / "dtmf" / (tonesynth::keyFileName(key) + ".wav"), tonesynth::keyTone(key))) {
            std::fprintf(stderr, "cannot write the key tone %c\n", key);
            return 1;
        }
    }
    return 0;
}
