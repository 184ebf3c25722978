// Movies played by the decoder: a clip written with the encoders plays to its completion event,
// its pictures reach the sink at the destination, its sound reaches the mixer, and a stop
// rewinds it. Files that are not movies are refused with the reason. Damaged movies, and movies
// whose sound changes part-way, complete within their length on the movie's own clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/MixerDevice.h"
#include "platform/movie/MoviePlayback.h"
#include "platform/os/Clock.h"
#include "tests/platform/audio/MixerTestSupport.h"
#include "tests/platform/movie/HardMovies.h"
#include "tests/platform/movie/MovieClips.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/HostFiles.h"
#include "tools/SoundFiles.h"

namespace movie {
namespace {

using testing::Near;
using testing::QuadrantClip;

// Keeps what the playback shows.
class RecordingSink final : public PictureSink {
 public:
  // A buffer that starts with a mark in every pixel, so that a pixel the decoder leaves
  // unwritten shows.
  uint32_t* PictureBuffer(int32_t width, int32_t height, int32_t* strideBytes) override {
    back_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kUnwritten);
    backWidth_ = width;
    backHeight_ = height;
    *strideBytes = width * 4;
    return back_.data();
  }
  void ShowPicture(const ScreenRect& destination) override {
    std::lock_guard lock(mutex_);
    last_ = back_;
    width_ = backWidth_;
    height_ = backHeight_;
    destination_ = destination;
    if (shown_ == 0) first_ = last_;
    ++shown_;
    visible_ = true;
  }
  void HidePicture() override {
    std::lock_guard lock(mutex_);
    visible_ = false;
  }
  uint32_t LastAt(int32_t x, int32_t y) {
    std::lock_guard lock(mutex_);
    return last_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  }
  uint32_t FirstAt(int32_t x, int32_t y) {
    std::lock_guard lock(mutex_);
    return first_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  }
  size_t Shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  bool Visible() {
    std::lock_guard lock(mutex_);
    return visible_;
  }
  ScreenRect Destination() {
    std::lock_guard lock(mutex_);
    return destination_;
  }
  // Whether every pixel of the last picture was written, opaque.
  bool LastAllOpaque() {
    std::lock_guard lock(mutex_);
    return std::all_of(last_.begin(), last_.end(), [](uint32_t p) { return p >> 24 == 0xFF; });
  }
  void ResetFirst() {
    std::lock_guard lock(mutex_);
    shown_ = 0;
  }

 private:
  static constexpr uint32_t kUnwritten = 0x00ABCDEFu;

  std::vector<uint32_t> back_;  // the decode thread's
  int32_t backWidth_ = 0, backHeight_ = 0;
  std::mutex mutex_;
  std::vector<uint32_t> last_, first_;
  int32_t width_ = 0, height_ = 0;
  ScreenRect destination_;
  size_t shown_ = 0;
  bool visible_ = false;
};

class MoviePlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override { device = audio::testing::ReadyDevice(); }

  std::string Write(const std::string& name, const MovieClip& clip) {
    const std::string path = folder / name;
    std::string why;
    EXPECT_TRUE(WriteMovie(path, clip, &why)) << why;
    return path;
  }
  // Mixes the sound while waiting for the completion event; answers the loudest sample mixed.
  int PlayToCompletion() {
    int peak = 0;
    int32_t code = 0;
    EXPECT_TRUE(WaitUntil([&] {
      for (int16_t s : audio::testing::Render(*device, 441))
        peak = std::max(peak, std::abs(int{s}));
      return playback.TakeEvent(&code);
    }));
    EXPECT_EQ(code, MoviePlayback::kEventComplete);
    return peak;
  }

  TempFolder folder;
  std::unique_ptr<audio::MixerDevice> device;
  RecordingSink sink;
  MoviePlayback playback;
};

TEST_F(MoviePlaybackTest, AClipPlaysToItsEndAtTheDestinationAndAStopRewindsIt) {
  const std::string path = Write("clip.avi", QuadrantClip(6));
  std::string why;
  ASSERT_TRUE(playback.Open(path, device.get(), &sink, &why)) << why;
  EXPECT_TRUE(playback.HasVideo());
  EXPECT_TRUE(playback.HasAudio());
  EXPECT_EQ(playback.VideoWidth(), 64);
  EXPECT_EQ(playback.VideoHeight(), 48);
  EXPECT_EQ(playback.GetState(), MoviePlayback::State::kStopped);
  // Twice the picture's size, 10 pixels in and 20 down.
  playback.SetDestination({10, 20, 138, 116});
  ASSERT_TRUE(playback.Run());
  EXPECT_GT(PlayToCompletion(), 4000);
  EXPECT_EQ(sink.Shown(), 6u);
  EXPECT_EQ(sink.Destination(), (ScreenRect{10, 20, 138, 116}));
  // The quadrants of the last picture, scaled, and its bar.
  EXPECT_TRUE(Near(sink.LastAt(20, 20), testing::kQuadrants[0]));
  EXPECT_TRUE(Near(sink.LastAt(108, 20), testing::kQuadrants[1]));
  EXPECT_TRUE(Near(sink.LastAt(20, 76), testing::kQuadrants[2]));
  EXPECT_TRUE(Near(sink.LastAt(108, 76), testing::kQuadrants[3]));
  const uint32_t grey5 = 0xFF000000u | testing::BarLevel(5) * 0x010101u;
  EXPECT_TRUE(Near(sink.LastAt(64, 48), grey5, 12));
  // Complete but still running until stopped, as a media graph is.
  EXPECT_EQ(playback.GetState(), MoviePlayback::State::kRunning);
  EXPECT_TRUE(sink.Visible());
  ASSERT_TRUE(playback.Stop());
  EXPECT_EQ(playback.GetState(), MoviePlayback::State::kStopped);
  EXPECT_FALSE(sink.Visible());
  // Run again: from the first picture.
  sink.ResetFirst();
  ASSERT_TRUE(playback.Run());
  PlayToCompletion();
  EXPECT_EQ(sink.Shown(), 6u);
  const uint32_t grey0 = 0xFF000000u | testing::BarLevel(0) * 0x010101u;
  EXPECT_TRUE(Near(sink.FirstAt(64, 48), grey0, 12));
  playback.Close();
  EXPECT_FALSE(playback.IsOpen());
  EXPECT_FALSE(playback.Run());
}

// Pictures are converted straight into the sink's buffer: every pixel is written, opaque, at the
// picture's own size and scaled either way.
TEST_F(MoviePlaybackTest, EveryPixelOfAPictureIsWrittenOpaque) {
  const std::string path = Write("clip.avi", QuadrantClip(2));
  for (const ScreenRect& destination : {ScreenRect{}, ScreenRect{0, 0, 64, 48},
                                        ScreenRect{5, 5, 200, 150}, ScreenRect{0, 0, 31, 17}}) {
    SCOPED_TRACE(destination.Width());
    std::string why;
    ASSERT_TRUE(playback.Open(path, device.get(), &sink, &why)) << why;
    playback.SetDestination(destination);
    sink.ResetFirst();
    ASSERT_TRUE(playback.Run());
    PlayToCompletion();
    EXPECT_EQ(sink.Shown(), 2u);
    EXPECT_TRUE(sink.LastAllOpaque());
    EXPECT_TRUE(Near(sink.LastAt(0, 0), testing::kQuadrants[0]));
  }
}

// The frames of a rendered chunk that came from a voice: up to its last audible sample (a voice
// that runs dry renders silence for the rest of the chunk, and consumes nothing meanwhile).
size_t AudibleFrames(const std::vector<int16_t>& chunk) {
  for (size_t frame = chunk.size() / 2; frame > 0; --frame) {
    if (chunk[2 * frame - 2] != 0 || chunk[2 * frame - 1] != 0) return frame;
  }
  return 0;
}

// A program stream carries each piece of sound later in the file than the pictures of its time.
// The pictures keep with the sound that has been heard, to within a picture either way, from the
// first sound to the last, and the movie completes once both have played.
TEST_F(MoviePlaybackTest, AProgramStreamKeepsItsPicturesWithItsSoundFromStartToEnd) {
  constexpr size_t kPictures = 50;  // 2 s
  constexpr size_t kFramesAPicture = 44100 / 25;
  constexpr size_t kStep = 441;
  MovieClip clip = QuadrantClip(kPictures);
  clip.format = MovieFormat::kMpegProgram;
  std::string why;
  ASSERT_TRUE(playback.Open(Write("clip.mpg", clip), device.get(), &sink, &why)) << why;
  ASSERT_TRUE(playback.HasAudio());
  ASSERT_TRUE(playback.Run());
  size_t heard = 0;
  size_t shownWhenHeard = 0;
  size_t mostAhead = 0;
  bool started = false;
  int32_t code = 0;
  const bool completed = WaitUntil([&] {
    const size_t audible = AudibleFrames(audio::testing::Render(*device, kStep));
    if (!started && audible > 0) {
      started = true;
      shownWhenHeard = sink.Shown();
    }
    if (!started) return false;
    heard += audible;
    const size_t due = std::min(kPictures, heard / kFramesAPicture);
    EXPECT_TRUE(WaitUntil([&] { return sink.Shown() >= due; })) << "after " << heard;
    mostAhead = std::max(mostAhead, sink.Shown() - due);
    return playback.TakeEvent(&code);
  });
  ASSERT_TRUE(completed);
  EXPECT_EQ(code, MoviePlayback::kEventComplete);
  EXPECT_LE(shownWhenHeard, 1u);
  EXPECT_LE(mostAhead, 2u);
  EXPECT_EQ(sink.Shown(), kPictures);
  // The sound lasts as long as the pictures, give or take a frame of the sound encoder's (1152
  // samples) and its delay.
  EXPECT_GE(heard, kPictures * kFramesAPicture - kFramesAPicture);
  EXPECT_LE(heard, kPictures * kFramesAPicture + 2 * 1152);
}

// A movie ends at the end of its pictures or of its sound, whichever comes later: pictures that
// go on after the sound are shown by the steady clock, every one of them, at each play.
TEST_F(MoviePlaybackTest, AMovieEndsWithWhicheverOfItsPicturesAndSoundEndsLater) {
  constexpr size_t kPictures = 10;
  const struct {
    double soundShare;  // of the pictures' length
    MovieFormat format;
    const char* file;
  } rows[] = {
      {0.0, MovieFormat::kAvi, "clip.avi"},         {0.3, MovieFormat::kAvi, "clip.avi"},
      {0.5, MovieFormat::kFlv, "clip.flv"},         {0.5, MovieFormat::kMpegProgram, "clip.mpg"},
      {0.9, MovieFormat::kAvi, "clip.avi"},         {1.0, MovieFormat::kFlv, "clip.flv"},
      {1.5, MovieFormat::kMpegProgram, "clip.mpg"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.soundShare));
    MovieClip clip = QuadrantClip(kPictures);
    clip.format = row.format;
    const auto frames =
        static_cast<size_t>(static_cast<double>(clip.stereoSamples.size() / 2) * row.soundShare);
    clip.stereoSamples.resize(frames * 2);
    std::string why;
    ASSERT_TRUE(playback.Open(Write(row.file, clip), device.get(), &sink, &why)) << why;
    EXPECT_EQ(playback.HasAudio(), row.soundShare > 0);
    for (int play = 0; play < 2; ++play) {
      sink.ResetFirst();
      ASSERT_TRUE(playback.Run());
      PlayToCompletion();
      EXPECT_EQ(sink.Shown(), kPictures);
      ASSERT_TRUE(playback.Stop());
    }
  }
}

// Pictures that go on long after the sound has ended, further than the file is read ahead of
// what is shown, are shown by the steady clock too: the playback does not wait for sound that
// will never come.
TEST_F(MoviePlaybackTest, PicturesFarBeyondTheSoundGoOnByTheSteadyClock) {
  constexpr size_t kPictures = 4400;  // more than are read ahead
  MovieClip clip = QuadrantClip(kPictures, 16, 16, /*withSound=*/true, /*framesPerSecond=*/1000);
  clip.stereoSamples.resize(2 * clip.sampleRate / 20);  // 50 ms
  std::string why;
  ASSERT_TRUE(playback.Open(Write("clip.avi", clip), device.get(), &sink, &why)) << why;
  ASSERT_TRUE(playback.Run());
  PlayToCompletion();
  EXPECT_EQ(sink.Shown(), kPictures);
}

TEST_F(MoviePlaybackTest, PauseHoldsAndRunGoesOn) {
  const std::string path = Write("clip.avi", QuadrantClip(4, 32, 24, /*withSound=*/false));
  ASSERT_TRUE(playback.Open(path, device.get(), &sink, nullptr));
  EXPECT_FALSE(playback.HasAudio());
  ASSERT_TRUE(playback.Pause());
  EXPECT_EQ(playback.GetState(), MoviePlayback::State::kPaused);
  ASSERT_TRUE(playback.Run());
  PlayToCompletion();
  // Without a destination the pictures show at their own size.
  EXPECT_EQ(sink.Destination(), (ScreenRect{0, 0, 32, 24}));
  EXPECT_EQ(sink.Shown(), 4u);
}

TEST_F(MoviePlaybackTest, SoundOnlyFilesPlayToo) {
  std::vector<int16_t> tone(44100 / 5);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i % 100 * 100 - 5000);
  const std::string path = folder / "tone.wav";
  ASSERT_TRUE(kvr::tools::HostFiles::Write(path, kvr::tools::SoundFiles::Wave16(44100, 1, tone)));
  ASSERT_TRUE(playback.Open(path, device.get(), &sink, nullptr));
  EXPECT_FALSE(playback.HasVideo());
  ASSERT_TRUE(playback.Run());
  EXPECT_GT(PlayToCompletion(), 3000);
  EXPECT_EQ(sink.Shown(), 0u);
}

TEST_F(MoviePlaybackTest, VolumeIsKeptAsSetWithinItsRange) {
  ASSERT_TRUE(playback.Open(Write("clip.avi", QuadrantClip(2)), device.get(), &sink, nullptr));
  struct Row {
    int32_t volume;
    bool taken;
    int32_t after;
  };
  for (const Row& row : std::vector<Row>{{-2000, true, -2000},
                                         {0, true, 0},
                                         {-10000, true, -10000},
                                         {-10001, false, -10000},
                                         {1, false, -10000}}) {
    EXPECT_EQ(playback.SetVolume(row.volume), row.taken) << row.volume;
    EXPECT_EQ(playback.GetVolume(), row.after) << row.volume;
  }
}

TEST_F(MoviePlaybackTest, FilesThatAreNotMoviesAreRefused) {
  const std::string clip = Write("clip.avi", QuadrantClip(3));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kvr::tools::HostFiles::Read(clip, &bytes));
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Row> rows = {
      {"empty.avi", {}},
      {"text.avi", std::vector<uint8_t>(300, 'x')},
      {"header-only.avi", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder / row.name;
    ASSERT_TRUE(kvr::tools::HostFiles::Write(path, row.bytes));
    std::string why;
    EXPECT_FALSE(playback.Open(path, device.get(), &sink, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(playback.IsOpen());
  }
  std::string why;
  EXPECT_FALSE(playback.Open(folder / "missing.avi", device.get(), &sink, &why));
  EXPECT_EQ(why, std::strerror(ENOENT));
  // A FIFO, a socket or a folder in a movie's place is refused at once, with what it is: the
  // open neither waits for a writer nor hands the name to the library.
  for (const special_files::Special& special : special_files::kSpecials) {
    SCOPED_TRACE(special.problem);
    const std::string path =
        folder / ("special" + std::to_string(static_cast<int>(special.kind)) + ".mpg");
    const auto socket = special_files::Make(special.kind, path);
    EXPECT_FALSE(playback.Open(path, device.get(), &sink, &why));
    EXPECT_EQ(why, special.problem);
    EXPECT_FALSE(playback.IsOpen());
  }
  // A file cut in its middle plays what it holds and completes.
  const std::string cut = folder / "cut.avi";
  ASSERT_TRUE(kvr::tools::HostFiles::Write(
      cut,
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2))));
  ASSERT_TRUE(playback.Open(cut, device.get(), &sink, &why)) << why;
  ASSERT_TRUE(playback.Run());
  PlayToCompletion();
}

// The movie's clocks in the test's hands: the mixer's output, which the sound follows, and the
// engine's steady clock, which the pictures follow without sound or after it.
class MoviePlaybackOnTheTestsClockTest : public MoviePlaybackTest {
 protected:
  void SetUp() override {
    MoviePlaybackTest::SetUp();
    os::SetCurrentClock(&clock);
  }
  void TearDown() override {
    playback.Close();  // its thread reads the clock
    os::SetCurrentClock(nullptr);
    MoviePlaybackTest::TearDown();
  }

  // Plays the movie to its completion event, moving both clocks on a hundredth of a second at a
  // time while the movie's position is short of `bound`: a movie that would run longer never
  // completes. Answers whether it completed, and the loudest sample mixed.
  bool PlayWithin(int64_t bound, int* peak) {
    int32_t code = 0;
    return WaitUntil([&] {
      if (playback.Position() < bound) {
        for (int16_t s : audio::testing::Render(*device, 441))
          *peak = std::max(*peak, std::abs(int{s}));
        clock.AdvanceMilliseconds(10);
      }
      return playback.TakeEvent(&code);
    });
  }

  os::ManualClock clock;
};

TEST_F(MoviePlaybackOnTheTestsClockTest, DamagedMoviesCompleteWithinTheirLength) {
  using testing::DamagedMovie;
  for (const DamagedMovie& row : testing::DamagedMovies()) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(testing::MakeDamaged(folder.Path(), row), "");
    std::string why;
    ASSERT_TRUE(playback.Open(folder / ("damaged-" + row.made.file), device.get(), &sink, &why))
        << why;
    EXPECT_EQ(playback.HasAudio(), row.sound == DamagedMovie::Sound::kKept);
    EXPECT_EQ(playback.SoundLeftOut().empty(), row.sound == DamagedMovie::Sound::kKept);
    sink.ResetFirst();
    ASSERT_TRUE(playback.Run());
    int peak = 0;
    EXPECT_TRUE(PlayWithin(testing::MostMicroseconds(row.made.Seconds()), &peak));
    EXPECT_EQ(sink.Shown(), row.made.PicturesWritten());
    if (row.sound == DamagedMovie::Sound::kLeftOut) {
      EXPECT_EQ(peak, 0);
    }
  }
}

// Sound that turns from stereo to mono, to another rate or to another sample format part-way
// plays on through the change to the end, in every container.
TEST_F(MoviePlaybackOnTheTestsClockTest, SoundThatChangesPartWayPlaysToTheEnd) {
  using testing::ChangingSound;
  for (const ChangingSound& row : testing::ChangingSounds()) {
    SCOPED_TRACE(row.file);
    ASSERT_EQ(testing::MakeJoined(folder.Path(), row), "");
    std::string why;
    ASSERT_TRUE(playback.Open(folder / row.file, device.get(), &sink, &why)) << why;
    ASSERT_TRUE(playback.HasAudio());
    ASSERT_TRUE(playback.Run());
    int peak = 0;
    EXPECT_TRUE(PlayWithin(testing::MostMicroseconds(row.Seconds()), &peak));
    // The tones are an eighth of full scale (the ffmpeg tool's) or a quarter.
    EXPECT_GT(peak, 2000);
  }
}

}  // namespace
}  // namespace movie
