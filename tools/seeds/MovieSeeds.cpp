// Seeds of the movie decoder: short clips in each format the movie writer knows, with and without
// sound. The FLV clips carry each packet's time in a plain field of its tag, where the fuzzer's
// changes soon reach it.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

// The clip's file, written through a temporary file (the encoders write to a path).
std::vector<uint8_t> MovieBytes(const movie::MovieClip& clip, const std::string& name) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kvr-movie-seed-" + std::to_string(getpid()) + "-" + name))
                               .string();
  std::vector<uint8_t> bytes;
  std::string why;
  if (movie::WriteMovie(path, clip, &why)) (void)kvr::tools::HostFiles::Read(path, &bytes);
  std::remove(path.c_str());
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
}
