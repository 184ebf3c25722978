// The sound device's costs: mixing 32 playing voices of mixed formats (the share of one core that
// one second of 44.1 kHz stereo output takes), and loading a 60-second Ogg Vorbis file whole
// against plain vorbisfile decoding of the same bytes in the same run.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/base/BenchFolder.h"
#include "platform/audio/MixerBuffer.h"
#include "platform/audio/MixerDevice.h"
#include "pmx47/sound/DSound.h"
#include "pmx47/sound/Sound.h"
#include "tools/HostFiles.h"
#include "tools/SoundFiles.h"

namespace {

// Serves both benchmarks as frames per second, so rendering kRate frames is one second of sound
// and the encoded test file has kRate * 60 frames.
constexpr uint32_t kRate = 44100;

// Builds interleaved samples from three sine partials; the third has a slowly swinging phase, so
// the signal is not strictly periodic. Channels after the first get the same wave at 0.8 of its
// level.
std::vector<int16_t> Music(size_t frames, uint16_t channels, uint32_t rate) {
  std::vector<int16_t> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) +
                         0.4 * std::sin(2 * M_PI * 329.6 * t + std::sin(t * 3));
    for (uint16_t c = 0; c < channels; ++c) {
      // The partials' weights add up to 2.0, so a sample stays within 6000 * 2.0 = 12000 either
      // way and the cast to 16 bits cannot overflow.
      samples[i * channels + c] = static_cast<int16_t>(6000 * chord * (c == 0 ? 1.0 : 0.8));
    }
  }
  return samples;
}

struct VoiceShape {
  uint32_t rate;
  uint16_t bits;
  uint16_t channels;
};

// 32 looping voices: 8 shapes of rate, depth and channels, four of each, with their own
// volumes, pans and (for some) frequencies that differ from their rate.
std::vector<std::shared_ptr<audio::MixerBuffer>> MakeVoices(audio::MixerDevice& device) {
  const VoiceShape shapes[] = {{44100, 16, 2}, {44100, 16, 1}, {22050, 16, 2}, {22050, 8, 1},
                               {11025, 8, 2},  {48000, 16, 2}, {32000, 16, 1}, {8000, 8, 1}};
  std::vector<std::shared_ptr<audio::MixerBuffer>> voices;
  for (int i = 0; i < 32; ++i) {
    const VoiceShape& shape = shapes[i % 8];
    const audio::PcmFormat format = audio::PcmFormat::Pcm(shape.rate, shape.bits, shape.channels);
    std::shared_ptr<audio::MixerBuffer> buffer;
    const uint32_t bytes = format.averageBytesPerSecond;  // one second each
    (void)device.CreateBuffer(
        audio::kLocSoftware | audio::kCtrlVolume | audio::kCtrlPan | audio::kCtrlFrequency, format,
        bytes, &buffer);
    void* a = nullptr;
    void* b = nullptr;
    uint32_t na = 0, nb = 0;
    buffer->Lock(0, bytes, &a, &na, &b, &nb);
    // The byte pattern wraps at 256 and starts at i, which gives each voice different data. In the
    // 16-bit formats two neighbouring bytes form one sample.
    for (uint32_t j = 0; j < na; ++j) static_cast<uint8_t*>(a)[j] = static_cast<uint8_t>(j * 7 + i);
    buffer->Unlock(a, na, b, nb);
    // Runs from 0 down to -1900 and starts over at voice 20.
    buffer->SetVolume(-100 * (i % 20));
    // Runs from -4000 to 4000 in steps of 1000: voice 0 gets -4000, voice 4 the centre, voice 8
    // gets 4000.
    buffer->SetPan((i % 9 - 4) * 1000);
    // Voices 0, 3, 6 and so on up to 30. As 3 and 8 share no factor, these eleven voices cover all
    // eight shapes, for example 44100 played at 45334.
    if (i % 3 == 0) buffer->SetFrequency(shape.rate + 1234);
    // A buffer holds just one second, so without looping the voices would run out while the
    // benchmark keeps rendering.
    buffer->Play(audio::kPlayLooping);
    voices.push_back(std::move(buffer));
  }
  return voices;
}

void BM_Mix32VoicesPerOutputSecond(benchmark::State& state) {
  audio::MixerDevice device;
  device.SetCooperativeLevel(2);
  device.CreatePrimaryBuffer(audio::kPrimaryBuffer | audio::kLocSoftware);
  device.SetPrimaryFormat(audio::PcmFormat::Pcm(kRate, 16, 2));
  const auto voices = MakeVoices(device);
  // Render counts frames, the vector counts samples: two for each stereo frame.
  std::vector<int16_t> out(kRate * 2);
  device.Render(out.data(), kRate);  // warm
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    device.Render(out.data(), kRate);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(out.data());
  }
  // Each iteration mixes one second of sound: the share of one core it takes (target: under 2).
  state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
}

// The encoded test file: 60 seconds of 44.1 kHz stereo.
const std::string& SixtySecondFile() {
  // The static is initialised on the first call only, so the slow synthesis and encoding happen
  // once and later calls just return the path.
  static const std::string path = [] {
    const std::string file = BenchFolder() + "/sixty.ogg";
    (void)kvr::tools::HostFiles::Write(
        file, kvr::tools::SoundFiles::OggVorbis(kRate, 2, Music(kRate * 60, 2, kRate)));
    return file;
  }();
  return path;
}

// The read position over bytes owned by the caller, which must outlive it. The callbacks keep at
// between 0 and the size, so the subtraction in ReadMemory cannot wrap.
struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

// Follows fread: copies what is left when less than asked for, and answers whole items, 0 at the
// end. With 10 bytes left, a request for 4096 items of size 1 answers 10.
size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<Memory*>(source);
  const size_t n = std::min(size * count, m->bytes->size() - m->at);
  std::memcpy(out, m->bytes->data() + m->at, n);
  m->at += n;
  return size == 0 ? 0 : n / size;
}

// Follows fseek: an origin other than SEEK_CUR or SEEK_END counts from the start. The position
// just past the last byte is allowed, since vorbisfile seeks to the end to learn the length; a
// target out of range answers -1 and leaves the position alone.
int SeekMemory(void* source, ogg_int64_t offset, int origin) {
  auto* m = static_cast<Memory*>(source);
  const int64_t base = origin == SEEK_CUR
                           ? static_cast<int64_t>(m->at)
                           : (origin == SEEK_END ? static_cast<int64_t>(m->bytes->size()) : 0);
  if (base + offset < 0 || base + offset > static_cast<int64_t>(m->bytes->size())) return -1;
  m->at = static_cast<size_t>(base + offset);
  return 0;
}

long TellMemory(void* source) {
  return static_cast<long>(static_cast<Memory*>(source)->at);
}

// What the engine's load does at the least: read the file, decode it whole into memory.
size_t PlainDecode(const std::string& path) {
  std::vector<uint8_t> bytes;
  (void)kvr::tools::HostFiles::Read(path, &bytes);
  Memory memory{&bytes, 0};
  OggVorbis_File file;
  // The close callback is null because the bytes belong to the local vector. Seek and tell must
  // both be there, as ov_pcm_total needs a seekable stream.
  const ov_callbacks callbacks = {&ReadMemory, &SeekMemory, nullptr, &TellMemory};
  if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) return 0;
  // ov_pcm_total counts frames, so stereo needs twice as many samples: 60 seconds at 44100 come to
  // 2646000 frames and 5292000 samples.
  std::vector<int16_t> pcm(static_cast<size_t>(ov_pcm_total(&file, -1)) * 2);
  size_t done = 0;
  int stream = 0;
  for (;;) {
    // done counts bytes while pcm.size() counts samples, hence the halving and doubling. The cap
    // at the space left keeps ov_read inside the vector, and 0 means it is full.
    const size_t room = std::min<size_t>(4096, (pcm.size() - done / 2) * 2);
    if (room == 0) break;
    // The constants ask for little-endian, 2-byte, signed samples. ov_read may deliver less than
    // room, so done advances by what it returned.
    const long n = ov_read(&file, reinterpret_cast<char*>(pcm.data()) + done,
                           static_cast<int>(room), 0, 2, 1, &stream);
    // Zero is the end of the stream and a negative value an error; both stop the loop, keeping
    // what was decoded so far.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ov_clear(&file);
  return done;
}

void BM_OggLoadSixtySeconds(benchmark::State& state) {
  const std::string& path = SixtySecondFile();
  DSound dsound;
  (void)dsound.Create(0, DSound::kCreateSoftware);
  LoadRequest request;
  request.name = path;
  Sound sound;
  (void)dsound.LoadOgg(sound, request);  // warm both sides
  benchmark::DoNotOptimize(PlainDecode(path));
  double engine = 0.0;
  double plain = 0.0;
  // Both sides run back to back in each iteration, so a change in the machine's speed touches both
  // and disturbs their ratio less.
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(dsound.LoadOgg(sound, request));
    // Ends the engine's span and starts the plain one. PlainDecode reads the file inside its span
    // too, so its time includes file access as well as decoding.
    auto middle = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainDecode(path));
    auto end = std::chrono::steady_clock::now();
    engine += std::chrono::duration<double>(middle - start).count();
    plain += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["engine_ms"] = 1000.0 * engine / static_cast<double>(state.iterations());
  state.counters["plain_ms"] = 1000.0 * plain / static_cast<double>(state.iterations());
  // Engine load time over plain decoding (target: at most 1.2).
  state.counters["ratio"] = engine / plain;
}

}  // namespace

BENCHMARK(BM_Mix32VoicesPerOutputSecond)->Unit(benchmark::kMillisecond);
// The benchmark's own reported time covers both loads together; the counters hold them apart.
BENCHMARK(BM_OggLoadSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(6);
