// Movie files read by the decoder as the playback reads them. Damaged times (FLV tags moved far
// ahead, presentation times far from the decoding times in FLV, MP4 and transport streams, MP4
// time scales that make every tick a second or more) and damaged sound rates: each movie ends
// within its length and a margin, without the hour of silence or pictures a damaged time asks
// for, and without holding more than a few megabytes. Sound that changes its layout, rate or
// sample format part-way, in several containers, is followed to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/movie/MovieDecoder.h"
#include "platform/movie/writer/MovieFileFields.h"
#include "tests/platform/movie/FfmpegMovies.h"
#include "tests/platform/movie/HardMovies.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"

namespace movie {
namespace {

using testing::FfmpegMovie;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kHourMs = 3600 * 1000;
constexpr uint32_t kFarMs = 1u << 30;
// The most a movie of a few seconds may hold ahead of what is shown.
constexpr size_t kMostQueuedBytes = size_t{4} << 20;

// What the decoder gave for a whole file, read as the playback reads it.
struct Decoded {
  bool opened = false;
  std::string why;
  bool hasAudio = false;
  std::string soundLeftOut;
  size_t pictures = 0;
  std::vector<int64_t> pictureTimes;  // microseconds, in the order given
  int64_t lastPictureEnd = 0;         // microseconds
  uint64_t soundFrames = 0;           // silence included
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
      decoded.pictureTimes.push_back(decoder->PictureTime());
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

// Each picture is given after the one before it, and within a picture's length of the time the
// tool wrote it for (the i-th at i / rate).
void ExpectInOrderNearTheirTimes(const std::vector<int64_t>& times, int32_t picturesPerSecond) {
  const int64_t length = 1000000 / picturesPerSecond;
  for (size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    if (i > 0) {
      EXPECT_GT(times[i], times[i - 1]);
    }
    EXPECT_NEAR(times[i], static_cast<int64_t>(i) * length, length);
  }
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

// Presentation times far from the decoding times (an FLV picture's composition time, an MP4
// track's presentation offsets, a transport stream's picture times), time scales that make each
// tick of a track a second or more, and sound rates no sound has: every picture the file holds
// is given, in order and near the time it was written for, and every movie ends within its
// length and a margin, holding no more than a few megabytes. Rates outside what a sound can have
// leave the sound out, and the pictures play.
TEST(MovieDecoderTest, DamagedPresentationTimesTimeScalesAndRatesEndWithinTheLength) {
  using testing::DamagedMovie;
  TempFolder folder;
  for (const DamagedMovie& row : testing::DamagedMovies()) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(testing::MakeDamaged(folder.Path(), row), "");
    const Decoded whole = DecodeOpened(folder / row.made.file);
    const Decoded decoded = DecodeOpened(folder / ("damaged-" + row.made.file));
    EXPECT_EQ(whole.pictures, row.made.PicturesWritten());
    EXPECT_EQ(decoded.pictures, row.made.PicturesWritten());
    ExpectInOrderNearTheirTimes(decoded.pictureTimes, row.made.picturesPerSecond);
    EXPECT_LE(decoded.Microseconds(), testing::MostMicroseconds(row.made.Seconds()));
    EXPECT_LT(decoded.mostQueuedBytes, kMostQueuedBytes);
    if (row.sound == DamagedMovie::Sound::kLeftOut) {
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

// An MP4 file cut by the ffmpeg tool without decoding keeps the pictures from the key picture
// before the cut, and an edit list that starts the movie at the cut: the pictures before it,
// there only to decode the first one after it, are not shown, and the movie starts at the cut.
TEST(MovieDecoderTest, AnEditListsCutIsWhereTheMovieStarts) {
  TempFolder folder;
  const FfmpegMovie made{"whole.mp4",
                         3,
                         25,
                         3,
                         44100,
                         2,
                         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "50", "-c:a", "aac"}};
  ASSERT_EQ(testing::MakeWithFfmpeg(folder.Path(), made), "");
  const program::Outcome cut =
      program::Run(folder.Path(), {"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", "0.5", "-i",
                                   folder / made.file, "-c", "copy", folder / "cut.mp4"});
  ASSERT_EQ(testing::FfmpegFailure(cut), "");
  const Decoded decoded = DecodeOpened(folder / "cut.mp4");
  // The pictures written at 0.5 s or later: the first 13 (0 to 0.48 s) are before the cut.
  EXPECT_EQ(decoded.pictures, made.PicturesWritten() - 13);
  ExpectInOrderNearTheirTimes(decoded.pictureTimes, made.picturesPerSecond);
  EXPECT_LE(decoded.Microseconds(), testing::MostMicroseconds(made.Seconds() - 0.5));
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

// Sound that turns from stereo to mono part-way, or to another rate, or to another sample
// format (16-bit to 24-bit PCM), in program and transport streams, AVI, MP4 and Matroska files:
// every part's sound is converted as what it is, for as long as it lasts, to the end.
TEST(MovieDecoderTest, SoundThatChangesLayoutRateOrFormatPartWayIsFollowedToTheEnd) {
  using testing::ChangingSound;
  for (const ChangingSound& row : testing::ChangingSounds()) {
    SCOPED_TRACE(row.file);
    TempFolder folder;
    ASSERT_EQ(testing::MakeJoined(folder.Path(), row), "");
    const Decoded decoded = DecodeOpened(folder / row.file);
    ASSERT_TRUE(decoded.hasAudio);
    const size_t pictures = ChangingSound::kPartPictures * row.parts.size();
    EXPECT_GE(decoded.pictures, pictures * 9 / 10);
    // Every part's sound, as long as its pictures (give or take the frames its sound is coded
    // in), and no part's sound taken at another part's rate or layout, which would make it
    // half or twice as long.
    const double seconds = static_cast<double>(decoded.soundFrames) / kRate;
    EXPECT_GT(seconds, row.Seconds() * 0.9);
    EXPECT_LT(seconds, row.Seconds() * 1.2);
    EXPECT_LT(decoded.mostQueuedBytes, kMostQueuedBytes);
  }
}

}  // namespace
}  // namespace movie
