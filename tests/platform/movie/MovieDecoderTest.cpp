// Damaged times in a movie file, read by the decoder: an FLV made by the ffmpeg tool has the
// times of some of its tags moved far ahead. Each picture still comes, within reach of the one
// before it, and the sound is as long as the file's own, without the hour of silence a damaged
// time asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/movie/MovieDecoder.h"
#include "tests/platform/movie/FfmpegMovies.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"

namespace movie {
namespace {

using testing::FfmpegMovie;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kHourMs = 3600 * 1000;
constexpr uint32_t kFarMs = 1u << 30;

// What the decoder gave for a whole file, read as the playback reads it.
struct Decoded {
  size_t pictures = 0;
  int64_t lastPictureEnd = 0;  // microseconds
  uint64_t soundFrames = 0;    // silence included
  size_t mostQueuedBytes = 0;
};

Decoded DecodeAll(const std::string& path) {
  Decoded decoded;
  std::string why;
  std::unique_ptr<MovieDecoder> decoder = MovieDecoder::Create(&why);
  EXPECT_TRUE(decoder) << why;
  if (!decoder || !decoder->Open(path, kRate, &why)) {
    ADD_FAILURE() << why;
    return decoded;
  }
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
  return decoded;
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
  std::vector<uint8_t> clean;
  ASSERT_TRUE(kvr::tools::HostFiles::Read(folder / made.file, &clean));
  const Decoded whole = DecodeAll(folder / made.file);
  ASSERT_EQ(whole.pictures, 10u);
  ASSERT_NEAR(static_cast<double>(whole.soundFrames), kRate, kRate / 10);

  using testing::kFlvPictures;
  using testing::kFlvSound;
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
    ASSERT_TRUE(testing::MoveFlvTimes(bytes, row.types, row.addMs, row.onlyOne));
    const std::string path = folder / "damaged.flv";
    ASSERT_TRUE(kvr::tools::HostFiles::Write(path, bytes));
    const Decoded decoded = DecodeAll(path);
    EXPECT_EQ(decoded.pictures, whole.pictures);
    // Within a picture's length and a second of the whole movie's.
    EXPECT_LE(decoded.lastPictureEnd, whole.lastPictureEnd + 1100000);
    EXPECT_LE(decoded.soundFrames, whole.soundFrames + kRate + kRate / 10);
    EXPECT_GE(decoded.soundFrames, whole.soundFrames - kRate / 10);
    EXPECT_LT(decoded.mostQueuedBytes, size_t{4} << 20);
  }
}

}  // namespace
}  // namespace movie
