// Movie files read by the decoder as the playback reads them. Damaged times (FLV tags moved far
// ahead, presentation times far from the decoding times in FLV, MP4 and transport streams, MP4
// time scales that make every tick a second or more) and damaged sound rates: each movie ends
// within its length and a margin, without the hour of silence or pictures a damaged time asks
// for, and without holding more than a few megabytes. Sound that changes its layout, rate or
// sample format part-way, in several containers, is followed to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/movie/MovieDecoder.h"
#include "platform/movie/writer/MovieFileFields.h"
#include "platform/movie/writer/MovieWriter.h"
#include "tests/platform/movie/FfmpegMovies.h"
#include "tests/platform/movie/MovieClips.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"

namespace movie {
namespace {

namespace fs = std::filesystem;
using testing::FfmpegMovie;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kHourMs = 3600 * 1000;
constexpr uint32_t kFarMs = 1u << 30;
// How far a movie may run beyond the length of its undamaged file: the decoder's margin beyond
// a stated length, and a picture.
constexpr int64_t kMarginMicroseconds = 2100000;
// The most a movie of a few seconds may hold ahead of what is shown.
constexpr size_t kMostQueuedBytes = size_t{4} << 20;

// What the decoder gave for a whole file, read as the playback reads it.
struct Decoded {
  bool opened = false;
  std::string why;
  bool hasAudio = false;
  std::string soundLeftOut;
  size_t pictures = 0;
  int64_t lastPictureEnd = 0;  // microseconds
  uint64_t soundFrames = 0;    // silence included
  size_t mostQueuedBytes = 0;

  // How long the movie plays: until its pictures and its sound have both ended.
  int64_t Microseconds() const {
    return std::max<int64_t>(lastPictureEnd, static_cast<int64_t>(soundFrames * 1000000 / kRate));
  }
};

Decoded DecodeAll(const std::string& path) {
  Decoded decoded;
  std::unique_ptr<MovieDecoder> decoder = MovieDecoder::Create(&decoded.why);
  EXPECT_TRUE(decoder) << decoded.why;
  if (!decoder || !decoder->Open(path, kRate, &decoded.why)) return decoded;
  decoded.opened = true;
  decoded.hasAudio = decoder->HasAudio();
  decoded.soundLeftOut = decoder->SoundLeftOut();
  const auto takeSound = [&] {
    decoded.mostQueuedBytes = std::max(decoded.mostQueuedBytes, decoder->QueuedBytes());
    decoded.soundFrames += decoder->SoundFrames();
    decoder->DropSound();
  };
  for (;;) {
    takeSound();
    const MovieDecoder::Picture picture = decoder->NextPicture();
    if (picture == MovieDecoder::Picture::kEnd) break;
    if (picture == MovieDecoder::Picture::kReady) {
      ++decoded.pictures;
      decoded.lastPictureEnd = std::max(decoded.lastPictureEnd, decoder->PictureEnd());
      continue;
    }
    (void)decoder->ReadPacket();
  }
  while (decoder->ReadPacket()) takeSound();
  takeSound();
  EXPECT_TRUE(decoder->AtEnd());
  return decoded;
}

Decoded DecodeOpened(const std::string& path) {
  Decoded decoded = DecodeAll(path);
  EXPECT_TRUE(decoded.opened) << decoded.why;
  return decoded;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(kvr::tools::HostFiles::Read(path, &bytes)) << path;
  return bytes;
}

TEST(MovieDecoderTest, DamagedTimesNeitherStretchTheMovieNorFillItWithSilence) {
  TempFolder folder;
  const FfmpegMovie made{.file = "clip.flv",
                         .pictureSeconds = 1,
                         .picturesPerSecond = 10,
                         .soundSeconds = 1,
                         .soundRate = 44100,
                         .channels = 2,
                         .codecs = {"-c:v", "flv", "-c:a", "libmp3lame"}};
  ASSERT_EQ(testing::MakeWithFfmpeg(folder.Path(), made), "");
  const std::vector<uint8_t> clean = ReadBytes(folder / made.file);
  const Decoded whole = DecodeOpened(folder / made.file);
  ASSERT_EQ(whole.pictures, 10u);
  ASSERT_NEAR(static_cast<double>(whole.soundFrames), kRate, kRate / 10);

  using fields::kFlvPictures;
  using fields::kFlvSound;
  const struct {
    const char* name;
    std::vector<uint8_t> types;  // of the tags moved
    uint32_t addMs;
    bool onlyOne;
  } rows[] = {
      {"the sound an hour on from the middle", {kFlvSound}, kHourMs, false},
      {"one piece of sound 2^30 ms on", {kFlvSound}, kFarMs, true},
      {"the pictures an hour on from the middle", {kFlvPictures}, kHourMs, false},
      {"one picture 2^30 ms on", {kFlvPictures}, kFarMs, true},
      {"everything 2^30 ms on from the middle", {kFlvSound, kFlvPictures}, kFarMs, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bytes = clean;
    ASSERT_TRUE(fields::MoveFlvTimes(bytes, row.types, row.addMs, row.onlyOne));
    const std::string path = folder / "damaged.flv";
    ASSERT_TRUE(kvr::tools::HostFiles::Write(path, bytes));
    const Decoded decoded = DecodeOpened(path);
    EXPECT_EQ(decoded.pictures, whole.pictures);
    // Within a picture's length and a second of the whole movie's.
    EXPECT_LE(decoded.lastPictureEnd, whole.lastPictureEnd + 1100000);
    EXPECT_LE(decoded.soundFrames, whole.soundFrames + kRate + kRate / 10);
    EXPECT_GE(decoded.soundFrames, whole.soundFrames - kRate / 10);
    EXPECT_LT(decoded.mostQueuedBytes, kMostQueuedBytes);
  }
}

// A damaged movie: a file the ffmpeg tool makes, then one of its fields changed.
struct DamagedMovie {
  const char* name;
  const FfmpegMovie* made;
  std::function<bool(std::vector<uint8_t>&)> damage;
  // What plays: every picture of the undamaged file (one whose time alone is damaged is shown
  // among its neighbours), or those its demuxer gives, and the sound or none.
  enum class Pictures { kAll, kSome } pictures = Pictures::kSome;
  enum class Sound { kKept, kLeftOut } sound = Sound::kKept;
};

// Presentation times far from the decoding times (an FLV picture's composition time, an MP4
// track's presentation offsets, a transport stream's picture times), time scales that make each
// tick of a track a second or more, and sound rates no sound has: every movie ends within its
// length and a margin, holding no more than a few megabytes. Rates outside what a sound can have
// leave the sound out, and the pictures play.
TEST(MovieDecoderTest, DamagedPresentationTimesTimeScalesAndRatesEndWithinTheLength) {
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};
  const FfmpegMovie flv{"h264.flv", 2, 25, 2, 44100, 2, h264};
  const FfmpegMovie mp4{"h264.mp4", 1.3, 25, 1.3, 44100, 2, h264};
  const FfmpegMovie ts{
      "mpeg2.ts", 2, 25, 2, 44100, 2, {"-c:v", "mpeg2video", "-bf", "2", "-c:a", "mp2"}};
  const FfmpegMovie avi{"pcm.avi", 1, 25, 1, 44100, 2, {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}};
  const FfmpegMovie mono{"mono48k.avi", 1, 25, 1, 48000, 1, {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}};
  constexpr int32_t kFarAheadMs = 600000;
  constexpr int32_t kTicks = 12800;  // the tool's time scale for pictures at 25 a second
  constexpr int64_t kFarTicks = 600 * 90000;
  using Sound = DamagedMovie::Sound;
  using Pictures = DamagedMovie::Pictures;
  const auto rate = [](uint32_t hz) {
    return [hz](std::vector<uint8_t>& bytes) { return fields::SetAviSoundRate(bytes, hz); };
  };
  const auto timeScale = [](uint32_t scale) {
    return [scale](std::vector<uint8_t>& bytes) { return fields::SetMp4TimeScale(bytes, scale); };
  };
  const std::vector<DamagedMovie> rows = {
      {"the 12th picture shown 600 s after it is decoded", &flv,
       [](auto& bytes) { return fields::SetFlvCompositionTime(bytes, 11, kFarAheadMs); },
       Pictures::kAll},
      {"the 12th picture shown 600 s before it is decoded", &flv,
       [](auto& bytes) { return fields::SetFlvCompositionTime(bytes, 11, -kFarAheadMs); },
       Pictures::kAll},
      {"pictures of an MP4 file shown 600 s after they are decoded", &mp4,
       [](auto& bytes) { return fields::SetMp4PresentationOffset(bytes, 4, 600 * kTicks); }},
      {"pictures of an MP4 file shown 600 s before they are decoded", &mp4,
       [](auto& bytes) { return fields::SetMp4PresentationOffset(bytes, 4, -600 * kTicks); }},
      {"the first MP4 time scale 0", &mp4, timeScale(0)},
      {"the first MP4 time scale 1", &mp4, timeScale(1)},
      {"the first MP4 time scale 0xFFFFFFFF", &mp4, timeScale(0xFFFFFFFF)},
      {"one picture of a transport stream shown 600 s later", &ts,
       [](auto& bytes) { return fields::MoveTsPictureTimes(bytes, 12, 1, kFarTicks, false); },
       Pictures::kAll},
      {"one picture of a transport stream shown 600 s earlier", &ts,
       [](auto& bytes) { return fields::MoveTsPictureTimes(bytes, 12, 1, -kFarTicks, false); },
       Pictures::kAll},
      {"the pictures of a transport stream 600 s on from the middle", &ts,
       [](auto& bytes) { return fields::MoveTsPictureTimes(bytes, 25, 100, kFarTicks, true); },
       Pictures::kAll},
      {"the pictures of a transport stream 600 s back from the middle", &ts,
       [](auto& bytes) { return fields::MoveTsPictureTimes(bytes, 25, 100, -kFarTicks, true); },
       Pictures::kAll},
      {"an AVI file's sound at 1 Hz", &avi, rate(1), Pictures::kAll, Sound::kLeftOut},
      {"an AVI file's sound at 99 Hz", &avi, rate(99), Pictures::kAll, Sound::kLeftOut},
      {"an AVI file's sound at 100 Hz", &avi, rate(100), Pictures::kAll},
      {"an AVI file's sound at 1 MHz", &avi, rate(1000000), Pictures::kAll, Sound::kLeftOut},
      {"a 48 kHz mono AVI file's sound at 1 Hz", &mono, rate(1), Pictures::kAll, Sound::kLeftOut},
  };
  TempFolder folder;
  for (const FfmpegMovie* made : {&flv, &mp4, &ts, &avi, &mono}) {
    ASSERT_EQ(testing::MakeWithFfmpeg(folder.Path(), *made), "");
  }
  for (const DamagedMovie& row : rows) {
    SCOPED_TRACE(row.name);
    const Decoded whole = DecodeOpened(folder / row.made->file);
    std::vector<uint8_t> bytes = ReadBytes(folder / row.made->file);
    ASSERT_TRUE(row.damage(bytes));
    const std::string path = folder / ("damaged-" + row.made->file);
    ASSERT_TRUE(kvr::tools::HostFiles::Write(path, bytes));
    const Decoded decoded = DecodeOpened(path);
    EXPECT_GE(decoded.pictures, row.pictures == Pictures::kAll ? whole.pictures : 1u);
    EXPECT_LE(decoded.Microseconds(), whole.Microseconds() + kMarginMicroseconds);
    EXPECT_LT(decoded.mostQueuedBytes, kMostQueuedBytes);
    if (row.sound == Sound::kLeftOut) {
      EXPECT_FALSE(decoded.hasAudio);
      EXPECT_NE(decoded.soundLeftOut.find(" Hz is outside"), std::string::npos)
          << decoded.soundLeftOut;
    } else {
      EXPECT_TRUE(decoded.hasAudio);
      EXPECT_EQ(decoded.soundLeftOut, "");
      EXPECT_GT(decoded.soundFrames, 0u);
    }
  }
}

// A file of sound alone whose rate no sound has cannot be played: the reason names the rate.
TEST(MovieDecoderTest, SoundAloneAtARateNoSoundHasIsRefused) {
  TempFolder folder;
  const FfmpegMovie made{"tone.avi", 0, 0, 1, 44100, 2, {"-c:a", "pcm_s16le"}};
  ASSERT_EQ(testing::MakeWithFfmpeg(folder.Path(), made), "");
  std::vector<uint8_t> bytes = ReadBytes(folder / made.file);
  ASSERT_TRUE(fields::SetAviSoundRate(bytes, 1));
  ASSERT_TRUE(kvr::tools::HostFiles::Write(folder / made.file, bytes));
  const Decoded decoded = DecodeAll(folder / made.file);
  EXPECT_FALSE(decoded.opened);
  EXPECT_NE(decoded.why.find("rate of 1 Hz is outside"), std::string::npos) << decoded.why;
}

// One part of a movie whose sound changes: its sound's rate and channels, written in `format`
// (or by the ffmpeg tool with `codecs`, and then also its sample format).
struct SoundPart {
  uint32_t rate;
  int32_t channels;
  std::vector<std::string> codecs = {};
};

constexpr int32_t kPartPictures = 10;  // of 25 a second, with as long a sound
constexpr double kPartSeconds = kPartPictures / 25.0;

std::string WritePart(const fs::path& path, MovieFormat format, const SoundPart& part) {
  MovieClip clip = testing::QuadrantClip(kPartPictures, 64, 48, /*withSound=*/false);
  clip.format = format;
  clip.sampleRate = part.rate;
  clip.soundChannels = part.channels;
  const auto frames = static_cast<size_t>(kPartSeconds * part.rate);
  for (size_t i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440.0 * i / part.rate));
    clip.stereoSamples.insert(clip.stereoSamples.end(), {s, s});
  }
  std::string why;
  return WriteMovie(path, clip, &why) ? "" : why;
}

// How a movie of two parts is made.
enum class Joined {
  kByEncoders,     // the parts written by the encoders, joined as a tool joins files
  kByFfmpeg,       // the parts made and joined by the ffmpeg tool
  kByteAfterByte,  // the parts made by the ffmpeg tool, copied end to end into one file
};

std::string MakeJoined(const fs::path& folder, const std::string& file, Joined joined,
                       MovieFormat format, const std::vector<SoundPart>& parts) {
  const std::string ending = fs::path(file).extension().string();
  std::vector<std::string> names;
  for (size_t i = 0; i < parts.size(); ++i) {
    names.push_back("part" + std::to_string(i) + ending);
    const std::string made =
        joined == Joined::kByEncoders
            ? WritePart(folder / names.back(), format, parts[i])
            : testing::MakeWithFfmpeg(folder, {names.back(), kPartSeconds, 25, kPartSeconds,
                                               static_cast<int32_t>(parts[i].rate),
                                               parts[i].channels, parts[i].codecs});
    if (!made.empty()) return made;
  }
  if (joined == Joined::kByFfmpeg) return testing::JoinWithFfmpeg(folder, names, file);
  if (joined == Joined::kByEncoders) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(folder / name);
    std::string why;
    return JoinMovies(paths, format, folder / file, &why) ? "" : why;
  }
  std::vector<uint8_t> all;
  for (const std::string& name : names) {
    const std::vector<uint8_t> part = ReadBytes(folder / name);
    all.insert(all.end(), part.begin(), part.end());
  }
  return kvr::tools::HostFiles::Write(folder / file, all) ? "" : "cannot write " + file;
}

// Sound that turns from stereo to mono part-way, or to another rate, or to another sample
// format (16-bit to 24-bit PCM), in program and transport streams, AVI, MP4 and Matroska files:
// every part's sound is converted as what it is, for as long as it lasts, to the end.
TEST(MovieDecoderTest, SoundThatChangesLayoutRateOrFormatPartWayIsFollowedToTheEnd) {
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
  const struct {
    const char* file;
    Joined joined;
    MovieFormat format;
    std::vector<SoundPart> parts;
  } rows[] = {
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
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    TempFolder folder;
    ASSERT_EQ(MakeJoined(folder.Path(), row.file, row.joined, row.format, row.parts), "");
    const Decoded decoded = DecodeOpened(folder / row.file);
    ASSERT_TRUE(decoded.hasAudio);
    const double parts = static_cast<double>(row.parts.size());
    EXPECT_GE(decoded.pictures, static_cast<size_t>(kPartPictures * parts * 9 / 10));
    // Every part's sound, as long as its pictures (give or take the frames its sound is coded
    // in), and no part's sound taken at another part's rate or layout, which would make it
    // half or twice as long.
    const double seconds = static_cast<double>(decoded.soundFrames) / kRate;
    EXPECT_GT(seconds, kPartSeconds * parts * 0.9);
    EXPECT_LT(seconds, kPartSeconds * parts * 1.2);
    EXPECT_LT(decoded.mostQueuedBytes, kMostQueuedBytes);
  }
}

}  // namespace
}  // namespace movie
