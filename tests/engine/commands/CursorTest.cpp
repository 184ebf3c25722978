// Cursor files (static and animated, every colour depth, damaged ones), the cursor slots and the
// pointer the main window shows, the pointer's glide, and the bitmap-cursor setting.
#include <gtest/gtest.h>

#include "engine/commands/SpriteObject.h"
#include "platform/os/Clock.h"
#include "platform/ui/IconFile.h"
#include "tests/engine/commands/InputTestFixture.h"
#include "tools/CursorFileWriter.h"

namespace {

namespace ui = kvr::ui;
using kvr::tools::CursorPictureSpec;

constexpr uint32_t kRed = 0xFFFF0000u;

// A 32 by 32 picture of 8 by 8 blocks: transparent, red, green, blue, white and black in turn
// (transparent, white and black only for one bit a pixel), pointing from (2, 1).
CursorPictureSpec Picture(uint16_t bits) {
  const uint32_t colours[] = {0x00000000, kRed, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000};
  const uint32_t twoColours[] = {0x00000000, 0xFFFFFFFF, 0xFF000000};
  CursorPictureSpec p;
  p.width = 32;
  p.height = 32;
  p.hotX = 2;
  p.hotY = 1;
  p.bits = bits;
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      const uint32_t block = x / 8 + y / 8;
      p.argb.push_back(bits == 1 ? twoColours[block % 3] : colours[block % 6]);
    }
  }
  return p;
}

// The pixels as a reader gives them: every transparent pixel 0.
std::vector<uint32_t> Visible(const std::vector<uint32_t>& argb) {
  std::vector<uint32_t> out;
  for (uint32_t pixel : argb) out.push_back((pixel >> 24) == 0 ? 0u : pixel);
  return out;
}

TEST(CursorFileTest, EveryColourDepthReadsBackItsPixelsAndHotSpot) {
  for (uint16_t bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    const CursorPictureSpec p = Picture(bits);
    std::string why;
    const auto image = ui::IconFile::ReadCursor(kvr::tools::WriteCursorFile({p}), &why);
    ASSERT_TRUE(image) << why;
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 32);
    EXPECT_EQ(image->hotX, 2);
    EXPECT_EQ(image->hotY, 1);
    EXPECT_EQ(Visible(image->argb), Visible(p.argb));
  }
}

TEST(CursorFileTest, ThePictureNearestTheStandardSizeAndTheFirstFrameOfAnAnimation) {
  // 4 by 3: transparent, red, green, blue in its top row; pointing from (2, 1).
  CursorPictureSpec small;
  small.width = 4;
  small.height = 3;
  small.hotX = 2;
  small.hotY = 1;
  small.argb = {0x00000000, kRed,       0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000,
                kRed,       0x00000000, 0xFF00FF00, 0x00000000, 0xFF0000FF, 0xFFFFFFFF};
  CursorPictureSpec standard = Picture(32);
  standard.hotX = 31;
  std::string why;
  const auto chosen =
      ui::IconFile::ReadCursor(kvr::tools::WriteCursorFile({small, standard}), &why);
  ASSERT_TRUE(chosen) << why;
  EXPECT_EQ(chosen->hotX, 31);
  EXPECT_EQ(Visible(chosen->argb), Visible(standard.argb));
  // The animation's first frame is the small one, grown to the standard size with its hot spot:
  // each source pixel covers 8 by 10 or 11 pixels.
  const auto frame =
      ui::IconFile::ReadCursor(kvr::tools::WriteAnimatedCursorFile({small, standard}, 6), &why);
  ASSERT_TRUE(frame) << why;
  EXPECT_EQ(frame->width, 32);
  EXPECT_EQ(frame->hotX, 16);
  EXPECT_EQ(frame->hotY, 10);
  EXPECT_EQ(frame->argb[0], 0u);
  EXPECT_EQ(frame->argb[9], kRed);
  EXPECT_EQ(frame->argb[11 * 32 + 1], 0xFFFFFFFFu);
}

TEST(CursorFileTest, DamagedFilesAreRefusedWithAReason) {
  const std::vector<uint8_t> good = kvr::tools::WriteCursorFile({Picture(8)});
  const std::vector<uint8_t> ani = kvr::tools::WriteAnimatedCursorFile({Picture(32)}, 6);
  ASSERT_FALSE(good.empty());
  // The picture's header starts at byte 22, after the directory of one entry.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool animated;
  };
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, false},
      {"an icon, not a cursor", [](auto& b) { b[2] = 1; }, false},
      {"no pictures", [](auto& b) { b[4] = 0; }, false},
      {"more pictures than listed", [](auto& b) { b[4] = 200; }, false},
      {"picture past the end", [](auto& b) { b[6 + 12] = 0xF0; }, false},
      {"cut inside the mask", [](auto& b) { b.resize(b.size() - 20); }, false},
      {"huge width", [](auto& b) { b[22 + 5] = 0x10; }, false},
      {"compressed", [](auto& b) { b[22 + 16] = 1; }, false},
      {"a PNG signature over pixels",
       [](auto& b) { b[22] = 0x89, b[23] = 'P', b[24] = 'N', b[25] = 'G'; }, false},
      {"odd colour depth", [](auto& b) { b[22 + 14] = 7; }, false},
      {"chunk past the end", [](auto& b) { b[16] = 0xFF, b[17] = 0xFF; }, true},
      {"no frames", [](auto& b) { b.resize(12 + 8 + 36); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.animated ? ani : good;
    c.damage(bytes);
    std::string why;
    EXPECT_FALSE(ui::IconFile::ReadCursor(bytes, &why));
    EXPECT_FALSE(why.empty());
  }
}

// ---- The commands ---------------------------------------------------------------------------

class CursorCommandTest : public InputTest {
 protected:
  void WriteCursor(const std::string& name, const CursorPictureSpec& picture) {
    ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / name).string(),
                                             kvr::tools::WriteCursorFile({picture})));
  }
  ui::Hcursor Shown() { return windows.GetWindowCursor(mainWindow.GetHwnd()); }
};

TEST_F(CursorCommandTest, SlotZeroIsThePointerOfTheMainWindow) {
  WriteCursor("hand.cur", Picture(32));
  CursorPictureSpec other = Picture(24);
  other.hotX = 0;
  WriteCursor("other.cur", other);
  EXPECT_EQ(Shown(), 0u);  // the arrow
  RunSource("Cursor.LoadCursor(2, \"other.cur\")");
  EXPECT_EQ(Shown(), 0u);  // other slots change nothing on screen
  RunSource("Cursor.LoadCursor(0, \"%s.cur\", \"hand\")");
  const ui::Hcursor first = Shown();
  ASSERT_NE(first, 0u);
  ASSERT_NE(windows.CursorPicture(first), nullptr);
  EXPECT_EQ(windows.CursorPicture(first)->hotX, 2);
  EXPECT_EQ(windows.CursorPicture(first)->argb[8], kRed);
  // Replaced: the new one shows, the one it replaced is given back.
  RunSource("Cursor.LoadCursor(0, \"other.cur\")");
  EXPECT_NE(Shown(), first);
  EXPECT_EQ(windows.CursorPicture(first), nullptr);
  EXPECT_EQ(windows.CursorPicture(Shown())->hotX, 0);
  // A new run starts with the arrow again.
  TheMouseCursorCommand().ResetSlots();
  EXPECT_EQ(Shown(), 0u);
}

TEST_F(CursorCommandTest, ACursorThatCannotBeLoadedEndsTheGame) {
  const std::vector<uint8_t> notACursor = {0, 0, 1, 0};
  ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / "bad.cur").string(), notACursor));
  for (const char* name : {"missing.cur", "bad.cur"}) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(RunSource(std::string("Cursor.LoadCursor(1, \"") + name + "\")"),
                ::testing::ExitedWithCode(255), "カーソルのロードに失敗しました。");
  }
  EXPECT_EXIT(RunSource("Cursor.LoadCursor(4, \"bad.cur\")"), ::testing::ExitedWithCode(255),
              "現在の値は 4 です");
}

TEST_F(CursorCommandTest, TheGlideSlowsDownToTheTarget) {
  os::ManualClock clock;
  os::SetCurrentClock(&clock);
  std::vector<Point> path;
  onSleep = [&](int) {
    path.push_back(mainWindow.mouse.GetPos());
    clock.AdvanceMilliseconds(10);
  };
  MoveMouse(0, 0);
  RunSource("Cursor.MoveCursor(100, 50, 100)");
  os::SetCurrentClock(nullptr);
  EXPECT_EQ(mainWindow.mouse.GetPos(), Point(100, 50));
  // One step every 10 ms while no more than the time has passed: 11 steps, the first still at the
  // start, the one at the full time on the target.
  ASSERT_EQ(path.size(), 11u);
  EXPECT_EQ(path.front(), Point(0, 0));
  EXPECT_EQ(path.back(), Point(100, 50));
  for (size_t i = 1; i < path.size(); ++i) EXPECT_GE(path[i].x, path[i - 1].x);
  // Fast at first, slow at the end.
  EXPECT_GT(path[1].x - path[0].x, path[10].x - path[9].x);
  // No time: on the target at once.
  path.clear();
  RunSource("Cursor.MoveCursor(7, 8, 0)");
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(mainWindow.mouse.GetPos(), Point(7, 8));
}

TEST_F(CursorCommandTest, TheBitmapSettingAndTheSpriteSlots) {
  RunRows({
      {"Cursor.SetCursorBitmapShown(true)\nCursor.GetCursorBitmapShown(ba[0])\n"
       "Cursor.SetCursorBitmapShown(false)\nCursor.GetCursorBitmapShown(ba[1])",
       "ba[0]=1 ba[1]=0"},
  });
  RunSource("Cursor.SetCursorSprite(3, sp)");
  EXPECT_EQ(TheMouseCursorCommand().CursorSprite(3),
            Find<spt::ValueType::Sprite>("sp", 0)->As<SpriteObject>());
  EXPECT_EQ(TheMouseCursorCommand().CursorSprite(2), nullptr);
}

TEST_F(CursorCommandTest, EveryStatementHasAHandler) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::MouseCursor), 256 - 5);
}

}  // namespace
