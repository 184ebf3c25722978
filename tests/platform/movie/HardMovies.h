#pragma once

// Movies that are hard to play, for the decoder's, the playback's and the engine's tests: files
// the ffmpeg tool makes with one field damaged (presentation times far from the decoding times,
// time scales that make a tick a second or more, sound rates no sound has), and movies whose
// sound changes its layout, rate or sample format part-way, joined from parts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/movie/writer/MovieFileFields.h"
#include "platform/movie/writer/MovieWriter.h"
#include "tests/platform/movie/FfmpegMovies.h"
#include "tests/platform/movie/MovieClips.h"
#include "tools/HostFiles.h"

namespace movie::testing {

// The longest a movie of `seconds` may play, whatever its damaged times say: the length its file
// states, a quarter more and 2 s at least.
inline int64_t MostMicroseconds(double seconds) {
  const auto length = static_cast<int64_t>(std::ceil(seconds * 1000000));
  return length + std::max<int64_t>(2000000, length / 4);
}

// A movie the ffmpeg tool makes, then one of its fields changed.
struct DamagedMovie {
  const char* name;
  FfmpegMovie made;
  std::function<bool(std::vector<uint8_t>&)> damage;
  // Every picture the tool wrote plays, in order, near the time it was written for (one whose
  // time alone is damaged is shown among its neighbours); and the sound, or none.
  enum class Sound { kKept, kLeftOut } sound = Sound::kKept;
};

inline std::vector<DamagedMovie> DamagedMovies() {
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};
  const FfmpegMovie flv{"h264.flv", 2, 25, 2, 44100, 2, h264};
  const FfmpegMovie mp4{"h264.mp4", 1.3, 25, 1.3, 44100, 2, h264};
  const FfmpegMovie ts{
      "mpeg2.ts", 2, 25, 2, 44100, 2, {"-c:v", "mpeg2video", "-bf", "2", "-c:a", "mp2"}};
  const FfmpegMovie avi{"pcm.avi", 1, 25, 1, 44100, 2, {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}};
  const FfmpegMovie mono{"mono48k.avi", 1, 25, 1, 48000, 1, {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}};
  constexpr int32_t kFarMs = 600000;
  constexpr int32_t kFarTicks = 600 * 12800;  // the tool's time scale at 25 pictures a second
  constexpr int64_t kFarTsTicks = 600 * 90000;
  using Sound = DamagedMovie::Sound;
  const auto rate = [](uint32_t hz) {
    return [hz](std::vector<uint8_t>& bytes) { return fields::SetAviSoundRate(bytes, hz); };
  };
  const auto timeScale = [](uint32_t scale) {
    return [scale](std::vector<uint8_t>& bytes) { return fields::SetMp4TimeScale(bytes, scale); };
  };
  const auto composition = [](int32_t ms) {
    return
        [ms](std::vector<uint8_t>& bytes) { return fields::SetFlvCompositionTime(bytes, 11, ms); };
  };
  const auto offset = [](int32_t ticks) {
    return [ticks](std::vector<uint8_t>& bytes) {
      return fields::SetMp4PresentationOffset(bytes, 4, ticks);
    };
  };
  const auto tsTimes = [](size_t first, size_t count, int64_t ticks, bool decodingToo) {
    return [=](std::vector<uint8_t>& bytes) {
      return fields::MoveTsPictureTimes(bytes, first, count, ticks, decodingToo);
    };
  };
  return {
      {"the 12th picture shown 600 s after it is decoded", flv, composition(kFarMs)},
      {"the 12th picture shown 600 s before it is decoded", flv, composition(-kFarMs)},
      {"pictures of an MP4 file shown 600 s after they are decoded", mp4, offset(kFarTicks)},
      {"pictures of an MP4 file shown 600 s before they are decoded", mp4, offset(-kFarTicks)},
      {"the first MP4 time scale 0", mp4, timeScale(0)},
      {"the first MP4 time scale 1", mp4, timeScale(1)},
      {"the first MP4 time scale 0xFFFFFFFF", mp4, timeScale(0xFFFFFFFF)},
      {"one picture of a transport stream shown 600 s later", ts,
       tsTimes(12, 1, kFarTsTicks, false)},
      {"one picture of a transport stream shown 600 s earlier", ts,
       tsTimes(12, 1, -kFarTsTicks, false)},
      {"the pictures of a transport stream 600 s on from the middle", ts,
       tsTimes(25, 100, kFarTsTicks, true)},
      {"the pictures of a transport stream 600 s back from the middle", ts,
       tsTimes(25, 100, -kFarTsTicks, true)},
      {"an AVI file's sound at 1 Hz", avi, rate(1), Sound::kLeftOut},
      {"an AVI file's sound at 99 Hz", avi, rate(99), Sound::kLeftOut},
      {"an AVI file's sound at 100 Hz", avi, rate(100)},
      {"an AVI file's sound at 1 MHz", avi, rate(1000000), Sound::kLeftOut},
      {"a 48 kHz mono AVI file's sound at 1 Hz", mono, rate(1), Sound::kLeftOut},
  };
}

// Makes the movie's undamaged file in `folder` (once for every movie made from it) and the
// damaged one beside it, "damaged-" and its name; empty, or why not.
inline std::string MakeDamaged(const std::filesystem::path& folder, const DamagedMovie& movie) {
  if (!std::filesystem::exists(folder / movie.made.file)) {
    const std::string made = MakeWithFfmpeg(folder, movie.made);
    if (!made.empty()) return made;
  }
  std::vector<uint8_t> bytes;
  if (!kvr::tools::HostFiles::Read((folder / movie.made.file).string(), &bytes)) {
    return "cannot read " + movie.made.file;
  }
  if (!movie.damage(bytes)) return "the field to damage is not in " + movie.made.file;
  const std::string damaged = (folder / ("damaged-" + movie.made.file)).string();
  return kvr::tools::HostFiles::Write(damaged, bytes) ? "" : "cannot write " + damaged;
}

// A movie whose sound changes part-way: parts of equal length, each of its own sound rate and
// channels (and, made by the ffmpeg tool, sample format), joined.
struct ChangingSound {
  // How the parts are made and joined.
  enum class Joined {
    kByEncoders,     // written by the encoders, joined as a tool joins files
    kByFfmpeg,       // made and joined by the ffmpeg tool
    kByteAfterByte,  // made by the ffmpeg tool and copied end to end into one file
  };
  struct Part {
    uint32_t rate;
    int32_t channels;
    std::vector<std::string> codecs = {};  // the tool's
  };
  static constexpr int32_t kPartPictures = 10;  // of 25 a second, with as long a sound
  static constexpr double kPartSeconds = kPartPictures / 25.0;

  std::string file;
  Joined joined;
  MovieFormat format;  // the encoders'
  std::vector<Part> parts;

  double Seconds() const { return kPartSeconds * static_cast<double>(parts.size()); }
};

inline std::vector<ChangingSound> ChangingSounds() {
  using Joined = ChangingSound::Joined;
  const std::vector<std::string> mpeg1 = {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"};
  const std::vector<std::string> aviMp2 = {"-c:v", "mpeg4", "-c:a", "mp2"};
  const auto lpcm = [](const char* bits) {
    return std::vector<std::string>{"-c:v",        "mpeg1video", "-c:a", "pcm_dvd",
                                    "-sample_fmt", bits,         "-f",   "vob"};
  };
  const auto bluray = [](const char* bits) {
    return std::vector<std::string>{
        "-c:v", "mpeg2video", "-c:a",   "pcm_bluray",        "-sample_fmt",
        bits,   "-f",         "mpegts", "-mpegts_m2ts_mode", "1"};
  };
  return {
      {"stereo-mono.mpg", Joined::kByteAfterByte, {}, {{44100, 2, mpeg1}, {44100, 1, mpeg1}}},
      {"mono-stereo.mpg", Joined::kByEncoders, MovieFormat::kMpegProgram, {{44100, 1}, {44100, 2}}},
      {"rate.mpg", Joined::kByEncoders, MovieFormat::kMpegProgram, {{44100, 2}, {22050, 2}}},
      {"layout.ts", Joined::kByEncoders, MovieFormat::kMpegTransport, {{48000, 2}, {48000, 1}}},
      {"rate.ts", Joined::kByEncoders, MovieFormat::kMpegTransport, {{32000, 1}, {16000, 1}}},
      {"layout-rate.mp4", Joined::kByEncoders, MovieFormat::kMp4, {{44100, 2}, {22050, 1}}},
      {"rate-layout.mkv", Joined::kByEncoders, MovieFormat::kMatroska, {{22050, 1}, {48000, 2}}},
      {"layout-rate.avi", Joined::kByFfmpeg, {}, {{44100, 2, aviMp2}, {22050, 1, aviMp2}}},
      {"format.mpg",
       Joined::kByteAfterByte,
       {},
       {{48000, 2, lpcm("s16")}, {48000, 1, lpcm("s32")}}},
      {"format.m2ts",
       Joined::kByteAfterByte,
       {},
       {{48000, 2, bluray("s16")}, {96000, 1, bluray("s32")}, {48000, 2, bluray("s16")}}},
  };
}

// A part written by the encoders: the quadrant pictures and a 440 Hz tone.
inline std::string WritePart(const std::filesystem::path& path, MovieFormat format,
                             const ChangingSound::Part& part) {
  MovieClip clip = QuadrantClip(ChangingSound::kPartPictures, 64, 48, /*withSound=*/false);
  clip.format = format;
  clip.sampleRate = part.rate;
  clip.soundChannels = part.channels;
  const auto frames = static_cast<size_t>(ChangingSound::kPartSeconds * part.rate);
  for (size_t i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440.0 * i / part.rate));
    clip.stereoSamples.insert(clip.stereoSamples.end(), {s, s});
  }
  std::string why;
  return WriteMovie(path.string(), clip, &why) ? "" : why;
}

// Makes the movie in `folder`, its parts beside it; empty, or why not.
inline std::string MakeJoined(const std::filesystem::path& folder, const ChangingSound& movie) {
  using Joined = ChangingSound::Joined;
  const std::string ending = std::filesystem::path(movie.file).extension().string();
  std::vector<std::string> names;
  for (size_t i = 0; i < movie.parts.size(); ++i) {
    const ChangingSound::Part& part = movie.parts[i];
    names.push_back(std::filesystem::path(movie.file).stem().string() + "-part" +
                    std::to_string(i) + ending);
    const std::string made =
        movie.joined == Joined::kByEncoders
            ? WritePart(folder / names.back(), movie.format, part)
            : MakeWithFfmpeg(folder, {names.back(), ChangingSound::kPartSeconds, 25,
                                      ChangingSound::kPartSeconds, static_cast<int32_t>(part.rate),
                                      part.channels, part.codecs});
    if (!made.empty()) return made;
  }
  const std::string joined = (folder / movie.file).string();
  if (movie.joined == Joined::kByFfmpeg) return JoinWithFfmpeg(folder, names, movie.file);
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back((folder / name).string());
  if (movie.joined == Joined::kByEncoders) {
    std::string why;
    return JoinMovies(paths, movie.format, joined, &why) ? "" : why;
  }
  std::vector<uint8_t> all;
  for (const std::string& path : paths) {
    std::vector<uint8_t> part;
    if (!kvr::tools::HostFiles::Read(path, &part)) return "cannot read " + path;
    all.insert(all.end(), part.begin(), part.end());
  }
  return kvr::tools::HostFiles::Write(joined, all) ? "" : "cannot write " + joined;
}

}  // namespace movie::testing
