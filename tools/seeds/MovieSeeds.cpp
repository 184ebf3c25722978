// Seeds of the movie decoder: short clips in each format the movie writer knows, with and without
// sound. The FLV clips carry each packet's time in a plain field of its tag, where the fuzzer's
// changes soon reach it; the MP4 and transport stream clips carry presentation times apart from
// their decoding times. Clips joined from parts whose sound differs (stereo then mono, another
// rate) change their sound part-way, and some clips come with a field already damaged: a sound
// rate no sound has, a time scale of one tick a second, presentation times far from the
// decoding times.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/movie/writer/MovieFileFields.h"
#include "platform/movie/writer/MovieWriter.h"
#include "tools/HostFiles.h"
#include "tools/seeds/FuzzSeeds.h"

namespace {

// A clip of `pictures` flat pictures, each a shade lighter, and as long a tone at `soundRate`
// (none at 0). Small, so that the fuzzer's changes soon reach every part of it.
movie::MovieClip Clip(movie::MovieFormat format, size_t pictures, uint32_t soundRate) {
  movie::MovieClip clip;
  clip.format = format;
  clip.sampleRate = soundRate;
  clip.width = 32;
  clip.height = 24;
  clip.framesPerSecond = 25;  // a rate every format takes
  for (size_t i = 0; i < pictures; ++i) {
    clip.pictures.emplace_back(static_cast<size_t>(clip.width * clip.height),
                               0xFF000000u | static_cast<uint32_t>(0x202020 * (i + 1)));
  }
  if (soundRate > 0) {
    const size_t frames = pictures * clip.sampleRate / static_cast<size_t>(clip.framesPerSecond);
    for (size_t i = 0; i < frames * 2; ++i) {
      clip.stereoSamples.push_back(static_cast<int16_t>((i / 2) % 100 * 200 - 10000));
    }
  }
  return clip;
}

std::string TemporaryPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("kvr-movie-seed-" + std::to_string(getpid()) + "-" + name))
      .string();
}

// The clip's file, written through a temporary file (the encoders write to a path).
std::vector<uint8_t> MovieBytes(const movie::MovieClip& clip, const std::string& name) {
  const std::string path = TemporaryPath(name);
  std::vector<uint8_t> bytes;
  std::string why;
  if (movie::WriteMovie(path, clip, &why)) (void)kvr::tools::HostFiles::Read(path, &bytes);
  std::remove(path.c_str());
  return bytes;
}

// Two clips of a format joined into one file, as a tool joins files without coding them again.
std::vector<uint8_t> JoinedBytes(const movie::MovieClip& first, const movie::MovieClip& second,
                                 const std::string& name) {
  const std::vector<std::string> parts = {TemporaryPath("1-" + name), TemporaryPath("2-" + name)};
  const std::string path = TemporaryPath(name);
  std::vector<uint8_t> bytes;
  std::string why;
  if (movie::WriteMovie(parts[0], first, &why) && movie::WriteMovie(parts[1], second, &why) &&
      movie::JoinMovies(parts, first.format, path, &why)) {
    (void)kvr::tools::HostFiles::Read(path, &bytes);
  }
  for (const std::string& written : {parts[0], parts[1], path}) std::remove(written.c_str());
  return bytes;
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_movie_decoder) {
  using movie::MovieFormat;
  const struct {
    const char* name;
    MovieFormat format;
    uint32_t soundRate;
  } clips[] = {
      {"clip.flv", MovieFormat::kFlv, 11025},
      {"silent.flv", MovieFormat::kFlv, 0},
      {"clip.avi", MovieFormat::kAvi, 11025},
      {"clip.mpg", MovieFormat::kMpegProgram, 44100},
  };
  for (const auto& clip : clips) {
    seeds.Add(clip.name, MovieBytes(Clip(clip.format, 3, clip.soundRate), clip.name));
  }
  // Pictures shown in another order than they are decoded in.
  const struct {
    const char* name;
    MovieFormat format;
  } reordered[] = {
      {"reordered.mp4", MovieFormat::kMp4},
      {"reordered.mkv", MovieFormat::kMatroska},
      {"reordered.ts", MovieFormat::kMpegTransport},
  };
  for (const auto& clip : reordered) {
    movie::MovieClip made = Clip(clip.format, 6, 22050);
    made.reorderedPictures = 2;
    seeds.Add(clip.name, MovieBytes(made, clip.name));
  }
  // Sound that changes part-way: stereo, then mono at half the rate.
  for (const auto& [name, format] : {std::pair{"changing.mpg", MovieFormat::kMpegProgram},
                                     std::pair{"changing.mp4", MovieFormat::kMp4},
                                     std::pair{"changing.mkv", MovieFormat::kMatroska},
                                     std::pair{"changing.ts", MovieFormat::kMpegTransport}}) {
    movie::MovieClip mono = Clip(format, 3, 22050);
    mono.soundChannels = 1;
    seeds.Add(name, JoinedBytes(Clip(format, 3, 44100), mono, name));
  }
  // Damaged fields.
  std::vector<uint8_t> avi = MovieBytes(Clip(MovieFormat::kAvi, 3, 11025), "rate.avi");
  if (movie::fields::SetAviSoundRate(avi, 1)) seeds.Add("rate-1hz.avi", avi);
  movie::MovieClip mp4Clip = Clip(MovieFormat::kMp4, 6, 22050);
  mp4Clip.reorderedPictures = 2;
  std::vector<uint8_t> mp4 = MovieBytes(mp4Clip, "damaged.mp4");
  std::vector<uint8_t> timeScale = mp4;
  if (movie::fields::SetMp4TimeScale(timeScale, 1)) seeds.Add("time-scale-1.mp4", timeScale);
  if (movie::fields::SetMp4PresentationOffset(mp4, 0, -(1 << 30)))
    seeds.Add("shown-early.mp4", mp4);
  movie::MovieClip tsClip = Clip(MovieFormat::kMpegTransport, 6, 22050);
  tsClip.reorderedPictures = 2;
  std::vector<uint8_t> ts = MovieBytes(tsClip, "damaged.ts");
  if (movie::fields::MoveTsPictureTimes(ts, 2, 1, int64_t{600} * 90000, false)) {
    seeds.Add("shown-late.ts", ts);
  }
  // Tracks whose data lie, as their data references say, in another file: one named by a path
  // the demuxer asks for, and one whose levels leave the demuxer no name to ask for.
  std::vector<uint8_t> referring = MovieBytes(Clip(MovieFormat::kMp4, 3, 22050), "referring.mp4");
  std::vector<uint8_t> unnamed = referring;
  if (movie::fields::SetMp4DataReference(
          referring, "alis", /*flags=*/0,
          movie::fields::Mp4AliasRecord("other.mp4", "Disk:movies:other.mp4", 1, 1))) {
    seeds.Add("referring.mp4", referring);
  }
  if (movie::fields::SetMp4DataReference(unnamed, "alis", /*flags=*/0,
                                         movie::fields::Mp4AliasRecord("", "other.mp4", 1, 3),
                                         /*track=*/1)) {
    seeds.Add("unnamed-reference.mp4", unnamed);
  }
}
