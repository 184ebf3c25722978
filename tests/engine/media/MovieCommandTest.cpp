// The movie statements (class 14): a clip written in the test opens, plays to its end (which
// the poll or MovieIsPlaying serves by stopping and rewinding it), the volume table, the renderer
// types, and a movie that cannot be played.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/media/MovieCommand.h"
#include "engine/media/MoviePlayer.h"
#include "platform/os/CodePage.h"
#include "tests/engine/media/MediaTestFixture.h"
#include "tests/platform/movie/MovieClips.h"
#include "tests/support/WaitUntil.h"

namespace {

class MovieCommandTest : public MediaCommandTest {
 protected:
  void SetUp() override {
    MediaCommandTest::SetUp();
    system.dataFolders.moviesFolder = rig.folder.Path();
    SetUpMovies(0);
    std::string why;
    ASSERT_TRUE(movie::WriteMovie(rig.folder / "clip.avi", movie::testing::QuadrantClip(5), &why))
        << why;
  }
  void TearDown() override {
    TheMovieCommand().Close();
    TheMovieCommand().SetUp({});
    MediaCommandTest::TearDown();
  }
  MovieSetup Movies(uint32_t engineOptions, bool gdiMode = false,
                    std::function<void()> restoreWindowFrame = {}) {
    return {.mixer = rig.dsound.Device(),
            .pictures = nullptr,
            .screenWidth = 640,
            .screenHeight = 480,
            .engineOptions = engineOptions,
            .gdiMode = gdiMode,
            .openOnWindowThread = {},
            .restoreWindowFrame = std::move(restoreWindowFrame)};
  }
  void SetUpMovies(uint32_t engineOptions) {
    TheMovieCommand().SetUp(Movies(engineOptions));
    InstallMovieCommand();
  }
  // Moves the clock (the sound plays, the poll runs) until the movie is no longer running.
  bool WaitForTheEnd() {
    return WaitUntil([this] {
      rig.Advance(10);
      return !TheMoviePlayer().Playback().IsOpen() ||
             TheMoviePlayer().Playback().GetState() != movie::MoviePlayback::State::kRunning;
    });
  }
};

TEST_F(MovieCommandTest, EveryStatementHasItsHandler) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Movie), 256 - 6);
}

TEST_F(MovieCommandTest, AClipPlaysToItsEndAndIsRewound) {
  EXPECT_EQ(Run(R"(
if (!bool(Movie.MovieOpen("%s.avi", "clip"))) { return 1 }
if (bool(Movie.MovieIsPlaying())) { return 2 }
Movie.MoviePlay()
if (!bool(Movie.MovieIsPlaying())) { return 3 }
Movie.MoviePlay()
return 0
)"),
            0);
  // A second play of a running movie starts no second poll.
  EXPECT_EQ(rig.timers.ActiveCount(), 1u);
  EXPECT_TRUE(TheMovieCommand().IsPolling());
  ASSERT_TRUE(WaitForTheEnd());
  // The poll saw the completion: stopped and rewound, every picture shown.
  EXPECT_EQ(TheMoviePlayer().Playback().GetState(), movie::MoviePlayback::State::kStopped);
  EXPECT_EQ(TheMoviePlayer().Playback().PicturesShown(), 5u);
  // Played again without a new poll timer, then stopped by the statement.
  EXPECT_EQ(Run("Movie.MoviePlay()\nif (!bool(Movie.MovieIsPlaying())) { return 1 }\n"
                "Movie.MovieStop()\nif (bool(Movie.MovieIsPlaying())) { return 2 }\nreturn 0"),
            0);
  EXPECT_EQ(rig.timers.ActiveCount(), 0u);
  EXPECT_FALSE(TheMovieCommand().IsPolling());
}

// In Direct3D mode the first poll tick after a movie command object was made asks for the window
// frame to be restored, and no later tick of any movie does; in GDI mode none does.
TEST_F(MovieCommandTest, TheFirstPollTickInDirect3DModeRestoresTheWindowFrameOnce) {
  for (const bool gdiMode : {false, true}) {
    SCOPED_TRACE(gdiMode);
    MovieCommand command;
    int restores = 0;
    command.SetUp(Movies(0, gdiMode, [&restores] { ++restores; }));
    Runtime().SetCommand(static_cast<int>(spt::CommandClass::Movie), &command);
    Run("Movie.MovieOpen(\"clip.avi\")\nMovie.MoviePlay()");
    EXPECT_EQ(restores, 0);
    rig.Advance(MovieCommand::kPollMs);
    EXPECT_EQ(restores, gdiMode ? 0 : 1);
    rig.Advance(3 * MovieCommand::kPollMs);
    Run("Movie.MovieStop()\nMovie.MovieOpen(\"clip.avi\")\nMovie.MoviePlay()");
    rig.Advance(3 * MovieCommand::kPollMs);
    command.Close();
    EXPECT_EQ(restores, gdiMode ? 0 : 1);
  }
  InstallMovieCommand();
}

TEST_F(MovieCommandTest, VolumeLevelsMapOntoTheGraphVolumeAndBack) {
  struct Row {
    int32_t level;
    int32_t volume;
    int32_t readBack;
  };
  // Only 0 and 127 read back as set; the rest come back louder.
  const std::vector<Row> rows = {{0, -10000, 0}, {1, -3959, 77},  {47, -2042, 102},
                                 {48, -2000, 102}, {100, -700, 119}, {126, -50, 127},
                                 {127, 0, 127}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    EXPECT_EQ(MoviePlayer::LevelToVolume(row.level), row.volume);
    EXPECT_EQ(MoviePlayer::VolumeToLevel(row.volume), row.readBack);
  }
  EXPECT_EQ(MoviePlayer::LevelToVolume(-5), -10000);
  EXPECT_EQ(MoviePlayer::LevelToVolume(200), 0);
  // Through the statements, on an open movie.
  EXPECT_EQ(Run("Movie.MovieOpen(\"clip.avi\")\nMovie.MovieSetVolume(48)\n"
                "return int(Movie.MovieGetVolume())"),
            102);
  EXPECT_EQ(TheMoviePlayer().Playback().GetVolume(), -2000);
}

TEST_F(MovieCommandTest, EngineOptionsChooseTheRendererType) {
  struct Row {
    uint32_t options;
    int32_t type;
  };
  for (const Row& row : std::vector<Row>{{0, MoviePlayer::kClassic},
                                         {MovieSetup::Options(true, false), MoviePlayer::kMixing7},
                                         {MovieSetup::Options(false, true), MoviePlayer::kMixing9},
                                         {MovieSetup::Options(true, true), MoviePlayer::kMixing7}}) {
    SetUpMovies(row.options);
    EXPECT_EQ(Run("if (bool(Movie.MovieOpen(\"clip.avi\"))) { return 1 }\nreturn 0"), 1);
    EXPECT_EQ(TheMoviePlayer().Selected(), row.type) << row.options;
  }
}

TEST_F(MovieCommandTest, AMovieThatCannotPlayIsReportedAndTheGameGoesOn) {
  ASSERT_FALSE(rig.Write("broken.avi", std::vector<uint8_t>(500, 'x')).empty());
  EXPECT_EQ(Run(R"(
Movie.MovieStop()
if (bool(Movie.MovieOpen("missing.avi"))) { return 1 }
if (bool(Movie.MovieOpen("broken.avi"))) { return 2 }
Movie.MoviePlay()
if (bool(Movie.MovieIsPlaying())) { return 3 }
Movie.MovieSetVolume(100)
return 7
)"),
            7);
  const auto answered = boxes.Boxes();
  ASSERT_EQ(answered.size(), 2u);
  const std::string path = os::Cp932ToUtf8Lossy(rig.folder / "broken.avi");
  const std::string text = os::Cp932ToUtf8Lossy(answered[1].text);
  EXPECT_NE(text.find("ファイル[ " + path + " ]のロードに失敗しました"), std::string::npos) << text;
}

}  // namespace
