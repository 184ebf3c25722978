// Seeds of the sound-file fuzz target: WAV images of each PCM shape and Ogg Vorbis files, made by
// the tool library's writers.
#include <cmath>
#include <vector>

#include "tools/SoundFiles.h"
#include "tools/seeds/FuzzSeeds.h"

namespace {

std::vector<int16_t> Tone(size_t frames, uint16_t channels) {
  std::vector<int16_t> samples(frames * channels);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.05));
  }
  return samples;
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_sound_file) {
  using kvr::tools::SoundFiles;
  seeds.Add("stereo16.wav", SoundFiles::Wave16(22050, 2, Tone(3000, 2)));
  seeds.Add("mono16.wav", SoundFiles::Wave16(8000, 1, Tone(2500, 1)));
  const std::vector<uint8_t> bytes(4100, 0x90);
  seeds.Add("mono8.wav", SoundFiles::Wave(8000, 8, 1, bytes.data(), bytes.size()));
  seeds.Add("extensible8.wav",
            SoundFiles::WaveExtensible(8000, 8, 1, /*subFormat=*/1, bytes.data(), bytes.size()));
  seeds.Add("short.ogg", SoundFiles::OggVorbis(22050, 1, Tone(4000, 1), 0.0f));
  seeds.Add("stereo.ogg", SoundFiles::OggVorbis(44100, 2, Tone(3000, 2), 0.0f));
}
