// Runs the kvr executable headless on a game that plays MIDI music and a movie without drawing
// anything itself: the movie's pictures appear in the saved frames, scaled to the whole screen,
// and the run ends normally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/movie/writer/MovieWriter.h"
#include "tests/engine/shell/integration/KvrRun.h"
#include "tests/platform/movie/MovieClips.h"
#include "tools/HostFiles.h"
#include "tools/MidiFileWriter.h"

namespace fs = std::filesystem;

namespace {

using movie::testing::Near;

void WriteGame(const fs::path& game) {
  using Track = kvr::tools::MidiFileWriter::Track;
  ASSERT_TRUE(kvr::tools::HostFiles::Write(
      (game / "song.mid").string(),
      kvr::tools::MidiFileWriter::File(
          0, 96, {Track().Tempo(0, 500000).NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).EndOfTrack()})));
  std::string why;
  ASSERT_TRUE(movie::WriteMovie((game / "clip.avi").string(), movie::testing::QuadrantClip(6), &why))
      << why;
  // The script never presents: only the movie shows.
  kvr_run::WriteOneScriptGame(game, "Movie", R"(
Midi.MidiLoad("song.mid")
if (!bool(Midi.MidiIsPlaying())) { return 1 }
if (!bool(Movie.MovieOpen("clip.avi"))) { return 2 }
Movie.MoviePlay()
while (bool(Movie.MovieIsPlaying())) { Sleep(10) }
Midi.MidiStop()
return 0
)");
}

TEST(MovieRunTest, TheMoviesPicturesFillTheScreenInTheSavedFrames) {
  TempFolder folder;
  const fs::path game = folder / "game";
  fs::create_directories(game);
  WriteGame(game);
  const fs::path frames = folder / "frames";
  // Under the address sanitizer the leak check stays off for this run: now and then, at the exit
  // of a run whose script never presents, the software GL driver leaves blocks of its own and of
  // its compiled shader code that nothing in the engine allocated or points to (every frame of
  // their allocation stacks lies in the driver).
  const auto noDriverLeakCheck = [] {
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string set = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
    ::setenv("ASAN_OPTIONS", set.c_str(), 1);
  };
  const kvr_run::Outcome outcome =
      kvr_run::RunKvr(folder, {game.string(), "--headless", "--time-limit", "30000",
                               "--dump-frames", frames.string()},
                      noDriverLeakCheck);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  std::vector<fs::path> saved;
  for (const auto& entry : fs::directory_iterator(frames)) saved.push_back(entry.path());
  std::sort(saved.begin(), saved.end());
  ASSERT_GE(saved.size(), 6u);
  int previousBar = -1;
  for (const fs::path& path : saved) {
    SCOPED_TRACE(path.filename().string());
    const kvr_run::SavedFrame frame = kvr_run::ReadFrame(path);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    // The 64x48 movie scaled ten times: its quadrants at the quarters of the screen.
    EXPECT_TRUE(Near(frame.At(160, 100), movie::testing::kQuadrants[0]))
        << std::hex << frame.At(160, 100);
    EXPECT_TRUE(Near(frame.At(480, 100), movie::testing::kQuadrants[1]));
    EXPECT_TRUE(Near(frame.At(160, 380), movie::testing::kQuadrants[2]));
    EXPECT_TRUE(Near(frame.At(480, 380), movie::testing::kQuadrants[3]));
    // The bar across the middle grows brighter picture by picture.
    const int bar = static_cast<int>(frame.At(320, 240) & 0xFF);
    EXPECT_GT(bar, previousBar);
    previousBar = bar;
  }
  EXPECT_NEAR(previousBar, movie::testing::BarLevel(5), 12);
}

}  // namespace
