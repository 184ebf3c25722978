// Every documentation page's example is assembled and run as the page tells its reader: its
// files written, its commands typed in order. What a run shows is checked where the page says
// what it shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/docs/ButtonExample.h"
#include "tests/support/ColourNear.h"
#include "tests/support/DocExamples.h"
#include "tests/support/SavedFrame.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using docexamples::DocExample;
using savedframe::SavedFrame;

fs::path Docs() {
  return fs::path(std::getenv("KVR_SOURCE_DIR")) / "docs";
}

// A file of the example that no command uses and no other file includes is never assembled.
void ExpectEveryFileUsed(const DocExample& example) {
  for (const auto& [name, text] : example.files) {
    bool used = false;
    for (const std::string& command : example.commands)
      used = used || command.find(name) != std::string::npos;
    for (const auto& [other, otherText] : example.files) {
      used = used || otherText.find("\"" + name + "\"") != std::string::npos;
    }
    EXPECT_TRUE(used) << name << " is shown but no command of the page's example uses it";
  }
}

// The button example's first frames show both buttons as they are normally: frame 0 of each
// picture, at the places the script gives, on the cleared screen.
void ExpectBothButtonsShown(const TempFolder& folder) {
  const SavedFrame frame = savedframe::ReadFrame(folder / "frames/frame-000003.png");
  ASSERT_GT(frame.width, 0);
  using namespace buttonexample;
  const struct {
    int32_t x, y;
    uint32_t colour;
  } points[] = {
      {kYesLeft + 10, kYesTop + 10, kYesColours[0]},
      {kNoLeft + kCellWidth - 10, kNoTop + kCellHeight - 10, kNoColours[0]},
      {kYesLeft + kCellWidth + 10, kYesTop + 10, 0},  // one cell of each picture is drawn
      {10, 10, 0},
  };
  for (const auto& p : points) {
    EXPECT_TRUE(ColourNear(frame.At(p.x, p.y), p.colour, 4))
        << p.x << "," << p.y << ": " << std::hex << frame.At(p.x, p.y);
  }
}

// Whether white text stands in the rows from `top`, 32 rows high, of the message example's
// frames (white on black: the line at its text origin, y 380, or a backlog entry at y 40).
bool TextInRows(const SavedFrame& frame, int32_t top) {
  for (int32_t y = top; y < top + 32; ++y) {
    for (int32_t x = 0; x < frame.width; ++x) {
      if (ColourNear(frame.At(x, y), 0xFFFFFF, 0x30)) return true;
    }
  }
  return false;
}

fs::path FramePath(const fs::path& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame-%06d.png", number);
  return folder / name;
}

// The message example's runs end when the start script returns, before their frame limits: the
// first, led by clicks and keys, shows the backlog on the wheel's turn and ends on its third
// line; the second, with Ctrl held, skips the three lines read by then in a few frames.
void ExpectMessageRunsEnded(const TempFolder& folder) {
  int frames = 0;
  bool backlogShown = false;
  while (fs::exists(FramePath(folder / "first", frames + 1))) {
    ++frames;
    const SavedFrame frame = savedframe::ReadFrame(FramePath(folder / "first", frames));
    backlogShown = backlogShown || (TextInRows(frame, 40) && !TextInRows(frame, 380));
  }
  EXPECT_GE(frames, 200);  // the last step is given after frame 200
  EXPECT_LT(frames, 2000);
  EXPECT_TRUE(backlogShown);
  const SavedFrame last = savedframe::ReadFrame(FramePath(folder / "first", frames));
  EXPECT_TRUE(TextInRows(last, 380) && !TextInRows(last, 40));
  EXPECT_TRUE(fs::exists(FramePath(folder / "again", 1)));
  EXPECT_FALSE(fs::exists(FramePath(folder / "again", 300)));
}

TEST(DocExamplesTest, EveryPagesExampleRuns) {
  for (const auto& entry : fs::directory_iterator(Docs())) {
    if (entry.path().extension() != ".md") continue;
    const std::string page = entry.path().filename().string();
    SCOPED_TRACE(page);
    const DocExample example = docexamples::ReadDocExample(docexamples::ReadText(entry.path()));
    ExpectEveryFileUsed(example);
    if (example.commands.empty()) continue;
    TempFolder folder;
    buttonexample::PaintPictures(folder.Path());
    EXPECT_EQ(docexamples::RunDocExample(example, folder.Path()), "");
    if (page == "game-files.md") ExpectBothButtonsShown(folder);
    if (page == "message-text.md") ExpectMessageRunsEnded(folder);
  }
}

}  // namespace
