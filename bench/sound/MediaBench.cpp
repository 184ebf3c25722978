// The costs of MIDI music and movies: the share of one core that the synthesiser takes for one
// second of General MIDI music (eight held voices, a new chord every 125 ms), and the time to
// decode a 640x480 movie picture and convert it to the screen's pixels, on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/base/BenchFolder.h"
#include "platform/audio/FluidSynthOutput.h"
#include "platform/audio/MixerDevice.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/movie/MovieWriter.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr int kPictures = 50;

std::unique_ptr<audio::MixerDevice> Device() {
  auto device = std::make_unique<audio::MixerDevice>();
  device->SetCooperativeLevel(2);
  device->CreatePrimaryBuffer(audio::kPrimaryBuffer | audio::kLocSoftware);
  device->SetPrimaryFormat(audio::PcmFormat::Pcm(kRate, 16, 2));
  return device;
}

void BM_SynthPerSecondOfMusic(benchmark::State& state) {
  auto device = Device();
  audio::FluidSynthOutput synth;
  std::string why;
  if (!synth.Open(*device, audio::FluidSynthOutput::DefaultSoundFonts(), &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  // Piano, strings, bass and drums.
  for (uint32_t channel : {0u, 1u, 2u}) synth.ShortMessage(0xC0 | channel | (channel * 24) << 8);
  std::vector<int16_t> out(kRate / 8 * 2);
  const uint32_t chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  double seconds = 0.0;
  int step = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int eighth = 0; eighth < 8; ++eighth, ++step) {
      const uint32_t* chord = chords[step / 8 % 4];
      for (uint32_t channel : {0u, 1u}) {
        for (int n = 0; n < 3; ++n)
          synth.ShortMessage(0x90 | channel | (chord[n] + 12 * channel) << 8 | 90u << 16);
      }
      synth.ShortMessage(0x92 | (chord[0] - 24) << 8 | 100u << 16);
      synth.ShortMessage(0x99 | (eighth % 2 == 0 ? 36u : 42u) << 8 | 100u << 16);
      device->Render(out.data(), kRate / 8);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (uint32_t channel = 0; channel < 16; ++channel)
      synth.ShortMessage(0xB0 | channel | 0x7B << 8);
  }
  // Each iteration renders one second of music: the share of one core it takes.
  state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
}

std::string MovieOf640x480() {
  movie::MovieClip clip;
  clip.width = 640;
  clip.height = 480;
  for (int i = 0; i < kPictures; ++i) {
    // A moving gradient with a moving square: every picture differs, as in real footage.
    std::vector<uint32_t> pixels(640 * 480);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool square = x >= i * 8 && x < i * 8 + 96 && y >= 160 && y < 256;
        const uint32_t r = static_cast<uint32_t>((x + i * 4) & 0xFF);
        const uint32_t g = static_cast<uint32_t>((y * 2 + i) & 0xFF);
        const uint32_t b = square ? 255u : static_cast<uint32_t>((x ^ y) & 0xFF);
        pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] =
            0xFF000000u | r << 16 | g << 8 | b;
      }
    }
    clip.pictures.push_back(std::move(pixels));
  }
  const std::string path = BenchFolder() + "/frames640.avi";
  std::string why;
  return movie::WriteMovie(path, clip, &why) ? path : std::string();
}

void BM_MovieDecodeAndConvert640x480(benchmark::State& state) {
  static const std::string path = MovieOf640x480();
  if (path.empty()) {
    state.SkipWithError("the movie cannot be written");
    return;
  }
  movie::MovieDecoder decoder;
  std::string why;
  if (!decoder.Open(path, kRate, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::vector<uint32_t> pixels;
  int64_t pictures = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!decoder.Rewind()) {
      state.SkipWithError("the movie cannot be rewound");
      return;
    }
    using Picture = movie::MovieDecoder::Picture;
    for (Picture picture = decoder.NextPicture(); picture != Picture::kEnd;
         picture = decoder.NextPicture()) {
      if (picture == Picture::kNeedPackets) {
        (void)decoder.ReadPacket();
        decoder.DropSound();
        continue;
      }
      decoder.ConvertPicture(640, 480, pixels);
      benchmark::DoNotOptimize(pixels.data());
      ++pictures;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ms_per_frame"] =
      pictures > 0 ? 1000.0 * seconds / static_cast<double>(pictures) : 0.0;
}

}  // namespace

BENCHMARK(BM_SynthPerSecondOfMusic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieDecodeAndConvert640x480)->Unit(benchmark::kMillisecond);
