// Rectangle lists built from the frames of an animated sprite (GDI-mode device, which needs no
// display): the first frame and the count clamped to the frames.
#include <gtest/gtest.h>

#include "engine/commands/RectListCommand.h"
#include "engine/commands/SystemDevices.h"
#include "engine/script/GlobalData.h"
#include "tests/engine/commands/SpriteTestFixture.h"

namespace {

// Rectangle lists are filled from a small picture whose frames have known offsets, and the edges
// are read back. The setup assembles these declarations into a global data image and reads it into
// the runtime. Each script then repeats the same text in front of its statements, so both sides
// must stay the same for the variables to match.
constexpr const char* kGlobals = "global rects rl\nglobal int i, j, k, n\n";

class RectsFromFramesTest : public SpriteCommandTest {
 protected:
  // "five.bmp": five 4 by 3 frames side by side; frame i is drawn at (10 i, -i).
  void SetUp() override {
    SpriteCommandTest::SetUp();
    auto frames = kvr::tools::SheetFrames(5, 5, 4, 3, 100);
    for (int i = 0; i < 5; ++i) {
      // Offsets step by 10 while frames on the sheet step by 4, so a left edge shows which of the
      // two positions a statement used.
      frames[i].offsetX = static_cast<int16_t>(10 * i);
      frames[i].offsetY = static_cast<int16_t>(-i);
    }
    WritePicture("five.bmp", 20, 3, std::vector<uint32_t>(60, 0xFF808080u), 4, 3, frames);
    UseGdi();
    InstallRectListCommand();
    kvr::tools::AsmOptions options;
    options.fileName = "global.dat";
    kvr::tools::AsmError asmError;
    auto out = kvr::tools::ScriptAssembler::Assemble(std::string(".globaldata\n") + kGlobals,
                                                     options, &asmError);
    ASSERT_TRUE(out) << asmError.Format();
    std::vector<uint8_t> file = kvr::tools::ScriptImageFile::Global(out->global);
    GlobalData data;
    std::string error;
    ASSERT_TRUE(data.Read(file, Runtime().globals, error)) << error;
  }
  void TearDown() override {
    TheSystemDevices().Clear();
    SpriteCommandTest::TearDown();
  }

  // The left edges of the list's rectangles after the statement ran on the five-frame sprite.
  std::vector<int32_t> Lefts(const std::string& statement) {
    // Rectangles from the previous row would otherwise still be in the list.
    Runtime().globals.Reset();
    Run(std::string(kGlobals) + "sprite sp\nSprite.Load(sp, \"five.bmp\")\n" + statement +
        "\nreturn 0\n");
    std::vector<int32_t> lefts;
    // The declarations hold a single rectangle list, so it is the first variable of its type.
    const RectList& list = *Runtime().globals.Vars<spt::ValueType::RectList>()[0].elements[0];
    for (const auto& entry : list.Entries()) lefts.push_back(entry.rect.left);
    return lefts;
  }
};

TEST_F(RectsFromFramesTest, FirstFrameAndCountAreClampedToTheFrames) {
  // A count of zero or less, or one that is too large, runs to the last frame. A first frame of -1
  // or 7 falls back to 0, yet 5, exactly the frame count, gives an empty list.
  // RectsFromFrameOffsets answers sheet positions, 4 and 8. The last row shows that old rectangles
  // are replaced, not kept.
  struct Case {
    const char* statement;
    std::vector<int32_t> lefts;
  } const cases[] = {
      {"RectList.RectsFromFrames(rl, sp, 1, 2)", {10, 20}},
      {"RectList.RectsFromFrames(rl, sp, 2, 0)", {20, 30, 40}},
      {"RectList.RectsFromFrames(rl, sp, 3, 9)", {30, 40}},
      {"RectList.RectsFromFrames(rl, sp, 7, 2)", {0, 10}},
      {"RectList.RectsFromFrames(rl, sp, -1, -1)", {0, 10, 20, 30, 40}},
      {"RectList.RectsFromFrames(rl, sp, 5, 1)", {}},
      {"RectList.RectsFromFrameOffsets(rl, sp, 1, 2)", {4, 8}},
      {"RectList.AddRect(rl, 1, 1, 1, 1)\nRectList.RectsFromFrames(rl, sp, 4, 1)", {40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(Lefts(c.statement), c.lefts);
  }
}

TEST_F(RectsFromFramesTest, RectanglesAreFrameSized) {
  // The four edges are packed into one return value, here 19982401.
  Run(std::string(kGlobals) + R"(
sprite sp
Sprite.Load(sp, "five.bmp")
RectList.RectsFromFrames(rl, sp, 2, 1)
RectList.GetListRect(rl, 0, i, j, k, n)
return i * 1000000 + j * 10000 + k * 100 + n
)");
  // (20, -2, 24, 1)
  EXPECT_EQ(Runtime().stateStack.current.resultInt, 20 * 1000000 - 2 * 10000 + 24 * 100 + 1);
}

}  // namespace
