// Every documentation page's example is assembled and run as the page tells its reader: its
// files written, its commands typed in order. What a run shows is checked where the page says
// what it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/video/PictureDecoder.h"
#include "tests/docs/ButtonExample.h"
#include "tests/support/ColourNear.h"
#include "tests/support/DocExamples.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using docexamples::DocExample;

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
  const std::string png = docexamples::ReadText(folder / "frames/frame-000003.png");
  std::string why;
  const auto frame =
      video::PictureDecoder::Decode(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &why);
  ASSERT_TRUE(frame) << why;
  const auto at = [&frame](int32_t x, int32_t y) {
    const uint8_t* p = frame->pixels.data() + (static_cast<size_t>(y) * frame->width + x) * 4;
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  };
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
    EXPECT_TRUE(ColourNear(at(p.x, p.y), p.colour, 4))
        << p.x << "," << p.y << ": " << std::hex << at(p.x, p.y);
  }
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
  }
}

}  // namespace
