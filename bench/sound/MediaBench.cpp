// The costs of MIDI music and movies, each beside the command-line tool that does the same work
// (both measured in processor time of one core; the tools' own start-up is taken out by running
// them on two lengths of the same work and taking the difference):
//   The synthesiser: one second of General MIDI music (eight held voices, a new chord every
//   125 ms) rendered into the mixer, against the fluidsynth tool rendering the same song from a
//   MIDI file with the same SoundFont to a file.
//   Movies: decoding a 640x480 picture and converting it straight into the presenter's buffer,
//   against the ffmpeg tool decoding the same file and converting it to BGRA on one thread.
// A missing tool fails its benchmark with a message that names the package.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/base/BenchFolder.h"
#include "bench/support/ChildProcess.h"
#include "bench/support/SideBySide.h"
#include "platform/audio/FluidSynthOutput.h"
#include "platform/audio/MixerDevice.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/movie/writer/MovieWriter.h"
#include "platform/ui/FramePresenter.h"
#include "tools/HostFiles.h"
#include "tools/MidiFileWriter.h"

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

// The song: each 125 ms step (24 ticks at 96 a quarter note and 120 beats a minute) sounds a
// chord on piano and strings, a bass note and a drum, held; every second ends all notes.
struct Step {
  uint32_t tick;
  std::vector<uint32_t> messages;  // status | data1 << 8 | data2 << 16
};
constexpr uint32_t kTicksPerStep = 24;
constexpr uint32_t kStepsPerSecond = 8;

std::vector<Step> Song(uint32_t seconds) {
  std::vector<Step> song;
  // Piano, strings and bass.
  song.push_back({0, {0xC0u | 0u << 8, 0xC1u | 24u << 8, 0xC2u | 48u << 8}});
  const uint32_t chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  for (uint32_t step = 0; step < seconds * kStepsPerSecond; ++step) {
    const uint32_t* chord = chords[step / 8 % 4];
    Step notes{step * kTicksPerStep, {}};
    for (uint32_t channel : {0u, 1u}) {
      for (int n = 0; n < 3; ++n)
        notes.messages.push_back(0x90 | channel | (chord[n] + 12 * channel) << 8 | 90u << 16);
    }
    notes.messages.push_back(0x92 | (chord[0] - 24) << 8 | 100u << 16);
    notes.messages.push_back(0x99 | (step % 2 == 0 ? 36u : 42u) << 8 | 100u << 16);
    song.push_back(std::move(notes));
    if (step % kStepsPerSecond == kStepsPerSecond - 1) {
      Step allOff{(step + 1) * kTicksPerStep, {}};
      for (uint32_t channel = 0; channel < 16; ++channel)
        allOff.messages.push_back(0xB0 | channel | 0x7Bu << 8);
      song.push_back(std::move(allOff));
    }
  }
  return song;
}

// The song as a Standard MIDI File of one track.
std::string SongFile(uint32_t seconds) {
  kvr::tools::MidiFileWriter::Track track;
  uint32_t at = 0;
  for (const Step& step : Song(seconds)) {
    for (uint32_t message : step.messages) {
      const auto status = static_cast<uint8_t>(message);
      const auto data1 = static_cast<uint8_t>(message >> 8);
      const auto data2 = static_cast<uint8_t>(message >> 16);
      if ((status & 0xF0) == 0xC0) {
        track.Event(step.tick - at, {status, data1});
      } else {
        track.Event(step.tick - at, {status, data1, data2});
      }
      at = step.tick;
    }
  }
  track.EndOfTrack(0);
  const std::string path = BenchFolder() + "/song" + std::to_string(seconds) + ".mid";
  const bool written =
      kvr::tools::HostFiles::Write(path, kvr::tools::MidiFileWriter::File(0, 96, {track}));
  return written ? path : std::string();
}

// Plays the song through the synthesiser into the mixer, each step's messages at its time.
void PlaySong(audio::FluidSynthOutput& synth, audio::MixerDevice& device,
              const std::vector<Step>& song, std::vector<int16_t>& out) {
  constexpr uint32_t kFramesPerTick = kRate / (kStepsPerSecond * kTicksPerStep);
  uint32_t at = 0;
  for (const Step& step : song) {
    if (step.tick > at) device.Render(out.data(), (step.tick - at) * kFramesPerTick);
    at = step.tick;
    for (uint32_t message : step.messages) synth.ShortMessage(message);
  }
}

// A tool's processor seconds for the work between a short and a long run of it, which takes its
// start-up out; none when either run failed.
template <typename Tool, typename Length>
std::optional<double> LongRunLessShort(const Tool& tool, Length shortRun, Length longRun) {
  const std::optional<double> shortSeconds = tool.Run(shortRun);
  const std::optional<double> longSeconds = tool.Run(longRun);
  if (!shortSeconds || !longSeconds) return std::nullopt;
  return *longSeconds - *shortSeconds;
}

// The fluidsynth tool's processor seconds for a second of the song: its runs on a short and a
// long song, the difference over the difference in length.
class FluidSynthTool {
 public:
  static constexpr uint32_t kShort = 2, kLong = 10;

  FluidSynthTool(std::string tool, std::string soundFont)
      : tool_(std::move(tool)),
        soundFont_(std::move(soundFont)),
        short_(SongFile(kShort)),
        long_(SongFile(kLong)) {}
  bool Ready() const { return !short_.empty() && !long_.empty(); }

  std::optional<double> Run(uint32_t seconds) const {
    const auto usage = child_process::RunToEnd({tool_, "-n", "-i", "-q", "-r", "44100", "-T", "raw",
                                                "-O", "s16", "-F", "/dev/null", soundFont_,
                                                seconds == kShort ? short_ : long_});
    if (!usage) return std::nullopt;
    return usage->processorSeconds;
  }

 private:
  std::string tool_, soundFont_, short_, long_;
};

void BM_SynthPerSecondOfMusic(benchmark::State& state) {
  auto device = Device();
  audio::FluidSynthOutput synth;
  std::string why;
  if (!synth.Open(*device, audio::FluidSynthOutput::DefaultSoundFonts(), &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::string tool = child_process::Find("fluidsynth");
  if (tool.empty()) {
    state.SkipWithError("no reference: the fluidsynth tool is not installed (Debian: fluidsynth)");
    return;
  }
  const FluidSynthTool reference(tool, synth.SoundFont());
  if (!reference.Ready()) {
    state.SkipWithError("the songs cannot be written");
    return;
  }
  const std::vector<Step> song = Song(FluidSynthTool::kLong - FluidSynthTool::kShort);
  std::vector<int16_t> out(kRate * 2);
  double engineSeconds = 0.0, toolSeconds = 0.0;
  bool toolFailed = false;
  const auto engine = [&] {
    const double start = child_process::ThreadSeconds();
    PlaySong(synth, *device, song, out);
    engineSeconds += child_process::ThreadSeconds() - start;
  };
  const auto fluidsynth = [&] {
    const auto seconds = LongRunLessShort(reference, FluidSynthTool::kShort, FluidSynthTool::kLong);
    toolFailed = toolFailed || !seconds;
    if (!toolFailed) toolSeconds += *seconds;
  };
  InTurn(0, engine, fluidsynth);  // warms both
  engineSeconds = toolSeconds = 0.0;
  int64_t round = 0;
  for (auto _ : state) InTurn(round++, engine, fluidsynth);
  if (toolFailed) {
    state.SkipWithError("the fluidsynth tool failed to render the song");
    return;
  }
  const double musicSeconds =
      static_cast<double>(state.iterations()) * (FluidSynthTool::kLong - FluidSynthTool::kShort);
  // The share of one core that a second of music takes.
  state.counters["core_percent"] = 100.0 * engineSeconds / musicSeconds;
  state.counters["fluidsynth_core_percent"] = 100.0 * toolSeconds / musicSeconds;
  state.counters["vs_fluidsynth"] = toolSeconds > 0.0 ? engineSeconds / toolSeconds : 0.0;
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

// The ffmpeg tool's processor seconds for a picture: the file decoded and converted to BGRA on one
// thread (the decoder's, the filters'), twice and 22 times over, the difference over the
// difference in pictures. The tool's start-up (some 100 ms of loading libraries, which varies by
// tens of ms from run to run) is taken out by the difference; the long run is long enough that
// what varies of it stays small beside the pictures' own time.
class FfmpegTool {
 public:
  static constexpr int kShortLoops = 1, kLongLoops = 21;

  FfmpegTool(std::string tool, std::string movie)
      : tool_(std::move(tool)), movie_(std::move(movie)) {}

  std::optional<double> Run(int loops) const {
    const auto usage = child_process::RunToEnd({tool_,
                                                "-nostdin",
                                                "-hide_banner",
                                                "-loglevel",
                                                "error",
                                                "-threads",
                                                "1",
                                                "-filter_threads",
                                                "1",
                                                "-filter_complex_threads",
                                                "1",
                                                "-stream_loop",
                                                std::to_string(loops),
                                                "-i",
                                                movie_,
                                                "-an",
                                                "-pix_fmt",
                                                "bgra",
                                                "-f",
                                                "null",
                                                "-"});
    if (!usage) return std::nullopt;
    return usage->processorSeconds;
  }

 private:
  std::string tool_, movie_;
};

// Decodes every picture of the movie and converts it straight into the presenter's buffer, as a
// playing movie does (its sound dropped); answers the pictures.
int64_t DecodeMovie(movie::MovieDecoder& decoder, kvr::ui::FramePresenter& presenter) {
  int64_t pictures = 0;
  using Picture = movie::MovieDecoder::Picture;
  for (Picture picture = decoder.NextPicture(); picture != Picture::kEnd;
       picture = decoder.NextPicture()) {
    if (picture == Picture::kNeedPackets) {
      (void)decoder.ReadPacket();
      decoder.DropSound();
      continue;
    }
    decoder.ConvertPicture(640, 480, presenter.OverlayBuffer(640, 480), 640 * 4);
    presenter.ShowOverlayBuffer(0, 0);
    ++pictures;
  }
  return pictures;
}

void BM_MovieDecodeAndConvert640x480(benchmark::State& state) {
  static const std::string path = MovieOf640x480();
  if (path.empty()) {
    state.SkipWithError("the movie cannot be written");
    return;
  }
  std::string why;
  std::unique_ptr<movie::MovieDecoder> decoder = movie::MovieDecoder::Create(&why);
  if (!decoder || !decoder->Open(path, kRate, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::string tool = child_process::Find("ffmpeg");
  if (tool.empty()) {
    state.SkipWithError("no reference: the ffmpeg tool is not installed (Debian: ffmpeg)");
    return;
  }
  const FfmpegTool reference(tool, path);
  kvr::ui::FramePresenter presenter;
  constexpr int kLoops = FfmpegTool::kLongLoops - FfmpegTool::kShortLoops;
  int64_t pictures = 0;
  double engineSeconds = 0.0, toolSeconds = 0.0;
  bool failed = false;
  const auto engine = [&] {
    const double start = child_process::ThreadSeconds();
    for (int loop = 0; loop < kLoops; ++loop) {
      failed = failed || !decoder->Rewind();
      pictures += DecodeMovie(*decoder, presenter);
    }
    engineSeconds += child_process::ThreadSeconds() - start;
  };
  const auto ffmpeg = [&] {
    const auto seconds =
        LongRunLessShort(reference, FfmpegTool::kShortLoops, FfmpegTool::kLongLoops);
    failed = failed || !seconds;
    if (!failed) toolSeconds += *seconds;
  };
  InTurn(0, engine, ffmpeg);  // warms both
  pictures = 0;
  engineSeconds = toolSeconds = 0.0;
  int64_t round = 0;
  for (auto _ : state) InTurn(round++, engine, ffmpeg);
  if (failed || pictures == 0) {
    state.SkipWithError("the movie or the ffmpeg tool failed");
    return;
  }
  // Both sides decode the same pictures: the tool kLoops passes over the file a round more.
  const double perPicture = 1000.0 / static_cast<double>(pictures);
  state.counters["ms_per_frame"] = engineSeconds * perPicture;
  state.counters["ffmpeg_ms_per_frame"] = toolSeconds * perPicture;
  state.counters["vs_ffmpeg"] = toolSeconds > 0.0 ? engineSeconds / toolSeconds : 0.0;
}

}  // namespace

BENCHMARK(BM_SynthPerSecondOfMusic)
    ->Iterations(3)
    ->Apply(WithMinimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieDecodeAndConvert640x480)
    ->Iterations(3)
    ->Apply(WithMinimum)
    ->Unit(benchmark::kMillisecond);
