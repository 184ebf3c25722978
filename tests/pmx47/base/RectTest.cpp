/*
 * Checks integer rectangle arithmetic, a list of rectangles with enable flags, the byte form that
 * list is stored in, and coordinate conversion through a window. Rectangles are half-open: right
 * and bottom lie just outside, so the width is right minus left. The arithmetic cases need no
 * setup, while the file cases work in a temporary folder and the window cases install a window
 * system as the current one for the length of a test. The list data goes from memory to bytes,
 * then to a plain file and to a packed archive entry, and is read back from both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "platform/ui/NullWindowHost.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/File.h"
#include "pmx47/base/Rect.h"
#include "pmx47/base/RectList.h"
#include "tools/PackWriter.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(RectTest, ContainsIsInclusiveAtLeftTopOnly) {
  Rect r(10, 20, 30, 40);
  struct Case {
    int32_t x, y;
    bool inside;
  } cases[] = {{10, 20, true}, {29, 39, true}, {30, 20, false}, {10, 40, false}, {9, 25, false}};
  for (const Case& c : cases) EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
  EXPECT_FALSE(Rect().IsValid());
  Rect unit(0, 0, 1, 1);
  EXPECT_TRUE(unit.IsValid());
  EXPECT_TRUE(unit.ContainsPoint({0, 0}));
  EXPECT_FALSE(unit.ContainsPoint({1, 0}));
}

TEST(RectTest, RelationsBetweenRectangles) {
  Rect a(0, 0, 10, 10);
  EXPECT_TRUE(a.Intersects(Rect(9, 9, 20, 20)));
  EXPECT_FALSE(a.Intersects(Rect(10, 0, 20, 10)));  // touching edges do not overlap
  EXPECT_TRUE(Rect(2, 2, 5, 5).IsInside(a));
  EXPECT_TRUE(a.ContainsRect(Rect(2, 2, 5, 5)));
  EXPECT_FALSE(a.IsInside(Rect(2, 2, 5, 5)));
  EXPECT_TRUE(a.IsSameSize(Rect(5, 5, 15, 15)));
  EXPECT_TRUE(a.HasSize(10, 10));
  EXPECT_TRUE(a.Equals(Rect(0, 0, 10, 10)));
  EXPECT_TRUE(a.NotEquals(Rect(0, 0, 10, 11)));

  Rect disjoint = a;
  // Without a common area the result only has to be invalid; its exact edges are left open.
  disjoint.Intersect(Rect(20, 20, 30, 30));
  EXPECT_FALSE(disjoint.IsValid());
  Rect both = a;
  // The union takes the smaller left and top and the larger right and bottom, so it also covers
  // the gap between the two: left min(0, 20), top min(0, -5), right max(10, 30), bottom max(10,
  // 3).
  both.Union(Rect(20, -5, 30, 3));
  EXPECT_EQ(both, Rect(0, -5, 30, 10));
}

TEST(RectTest, MovingAndSizing) {
  Rect r(10, 20, 30, 50);
  r.MoveTo(100, 200);
  EXPECT_EQ(r, Rect(100, 200, 120, 230));
  // The two axes are judged apart: the width stays 20 while the height becomes 5, giving bottom
  // 205.
  r.SetSize(0, 5);  // width 0 is not taken
  EXPECT_EQ(r, Rect(100, 200, 120, 205));
  r.SetSizeNonNegative(0, 0);
  EXPECT_EQ(r, Rect(100, 200, 100, 200));
  // Takes the size of the argument and not its position. Its height of -3 is raised to 0, so
  // bottom ends up equal to top.
  r.ResizeTo(Rect(0, 0, 7, -3));
  EXPECT_EQ(r, Rect(100, 200, 107, 200));
  // Each number is added to its own edge, so negative values for left and top enlarge the
  // rectangle.
  r.Grow(-1, -2, 3, 4);
  EXPECT_EQ(r, Rect(99, 198, 110, 204));
  Rect empty;
  // Filling works while the rectangle is still empty. The second call is refused and must leave
  // the first value in place.
  EXPECT_TRUE(empty.SetIfEmpty(Rect(1, 2, 3, 4)));
  EXPECT_FALSE(empty.InitIfEmpty(Rect(5, 6, 7, 8)));
  EXPECT_EQ(empty, Rect(1, 2, 3, 4));
}

TEST(RectTest, ExtremeValuesWrapInsteadOfOverflowing) {
  Rect r(kMin, 0, kMax, 1);
  EXPECT_EQ(r.Width(), -1);  // 2^32 - 1 wrapped, as 32-bit arithmetic gives
  // The right edge goes from the largest value to the smallest, as two's complement addition
  // gives.
  r.Offset(1, 0);
  EXPECT_EQ(r.right, kMin);
  // Values out of range stop at the nearest limit, NaN becomes 0, and -2.7 is cut toward zero to
  // -2 instead of being floored to -3.
  EXPECT_EQ(Rect::FromFloats(1e20f, -1e20f, std::numeric_limits<float>::quiet_NaN(), -2.7f),
            Rect(kMax, kMin, 0, -2));
  // Right is left plus width with wrapping: the first step past the maximum lands on the minimum,
  // and the other 65534 count on from there.
  EXPECT_EQ(Rect::AtPosition(kMax, 5, 65535, 10), Rect(kMax, 5, kMin + 65534, 15));
}

TEST(RectTest, ScaleAboutAcceptsTheCentreOnTheEdge) {
  Rect r(0, 0, 100, 50);
  // Each edge moves to centre + (edge - centre) * factor: left 100 - 100 * 0.5 = 50, top 25 - 25 *
  // 2 = -25, bottom 25 + 25 * 2 = 75. A centre on the right edge is accepted although Contains
  // excludes that edge.
  EXPECT_TRUE(r.ScaleAbout(0.5f, 2.0f, 100, 25));  // centre on the right edge
  EXPECT_EQ(r, Rect(50, -25, 100, 75));
  Rect s(0, 0, 100, 50);
  EXPECT_FALSE(s.ScaleAbout(2.0f, 2.0f, 101, 25));
  EXPECT_EQ(s, Rect(0, 0, 100, 50));
  Rect big(-10, -10, 10, 10);
  EXPECT_TRUE(big.ScaleAbout(1e30f, 1e30f, 0, 0));  // clamped, never undefined
  EXPECT_EQ(big, Rect(kMin, kMin, kMax, kMax));
}

TEST(RectTest, CenterInUsesAFrameAtTheOrigin) {
  Rect r(110, 110, 120, 130);
  // The result is relative to the frame's own corner, not to the coordinates the frame was given
  // in: (100 - 10) / 2 = 45 and (100 - 20) / 2 = 40.
  EXPECT_TRUE(r.CenterIn(Rect(100, 100, 200, 200)));
  EXPECT_EQ(r, Rect(45, 40, 55, 60));
  Rect outside(0, 0, 10, 10);
  // Refused because the rectangle lies outside the frame; the next call is refused because the
  // frame has no width.
  EXPECT_FALSE(outside.CenterIn(Rect(100, 100, 200, 200)));
  EXPECT_FALSE(outside.CenterIn(Rect(0, 0, 0, 10)));
}

TEST(RectTest, FlipsMirrorInsideTheFrame) {
  Rect r(10, 20, 30, 50);
  // Top and bottom swap roles when mirrored: the new top is 100 - 50 and the new bottom 100 - 20.
  // The horizontal flip does the same with left and right.
  EXPECT_TRUE(r.FlipVertically(Rect(0, 0, 100, 100)));
  EXPECT_EQ(r, Rect(10, 50, 30, 80));
  EXPECT_TRUE(r.FlipHorizontally(Rect(0, 0, 100, 100)));
  EXPECT_EQ(r, Rect(70, 50, 90, 80));
  // The bottom edge is now 80, beyond a frame 40 high, so there is nothing valid to mirror.
  EXPECT_FALSE(r.FlipVertically(Rect(0, 0, 100, 40)));
}

TEST(RectTest, ClipBlit) {
  const Rect screen(0, 0, 640, 480);
  struct Case {
    int32_t x, y;
    bool result;
    int32_t outX, outY;
    Rect source;
  } cases[] = {
      {-10, 630, false, -10, 630, Rect(0, 0, 100, 100)},
      {-10, 400, true, 0, 400, Rect(10, 0, 100, 80)},
      {600, -30, true, 600, 0, Rect(0, 30, 40, 100)},
      {10, 10, true, 10, 10, Rect(0, 0, 100, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    int32_t x = c.x, y = c.y;
    Rect source(0, 0, 100, 100);
    // Position and source are changed in place. At (-10, 400) ten columns are cut on the left, so
    // x becomes 0 and source left 10, and the 20 rows below 480 are cut from the source bottom.
    // The fully hidden case must leave x at -10, so nothing may be written before the result is
    // known.
    EXPECT_EQ(screen.ClipBlit(x, y, source), c.result);
    EXPECT_EQ(x, c.outX);
    EXPECT_EQ(y, c.outY);
    EXPECT_EQ(source, c.source);
  }
}

TEST(RectTest, TextForms) {
  Rect r(1, 2, 11, 22);
  EXPECT_EQ(r.ToString(), "{ 1 2 11 22 }");
  std::string text = "x";
  r.Dump(text, /*append=*/true, /*newline=*/true);
  EXPECT_EQ(text, "xl = 1 t = 2 r = 11 b = 22 w = 10, h = 20\n");
  r.Dump(text, /*append=*/false, /*newline=*/false);
  EXPECT_EQ(text, "l = 1 t = 2 r = 11 b = 22 w = 10, h = 20");
}

TEST(RectListTest, HitTestSkipsDisabledAndTakesTheLowestIndex) {
  RectList list;
  list.Add(0, 0, 100, 100);
  list.Add(10, 10, 50, 50);
  list.Add(20, 20, 40, 40);
  // The point lies in all three entries; the lowest index wins.
  EXPECT_EQ(list.HitTest(30, 30), 0);
  list.SetEnabled(0, -1, false);  // the single entry 0
  EXPECT_EQ(list.HitTest(30, 30), 1);
  EXPECT_EQ(list.HitTestPoint({60, 60}), -1);
  // With -1 for both bounds the whole list is meant, whereas -1 as the second bound alone means a
  // single entry.
  list.SetEnabled(-1, -1, false);
  EXPECT_EQ(list.HitTest(30, 30), -1);
  list.SetEnabled(-5, 100, true);  // cut to the list
  EXPECT_EQ(list.HitTest(30, 30), 0);
  list.SetEnabled(kMax, -1, false);  // a single entry far past the end changes nothing
  // Had the index been cut to the list as a range is, entry 2 would now be disabled.
  EXPECT_TRUE(list.IsEnabled(2));
}

TEST(RectListTest, IndexedAccessRefusesBadIndexes) {
  RectList list;
  list.Add(1, 2, 3, 4);
  Rect out;
  EXPECT_TRUE(list.GetRect(0, &out));
  EXPECT_EQ(out, Rect(1, 2, 3, 4));
  EXPECT_FALSE(list.GetRect(0, nullptr));
  // One below the start, one equal to the size, and both extremes. Failure shows as false, an
  // empty rectangle or a null pointer, depending on the call.
  for (int32_t bad : {-1, 1, kMax, kMin}) {
    EXPECT_FALSE(list.GetRect(bad, &out));
    EXPECT_FALSE(list.SetRect(bad, 0, 0, 1, 1));
    EXPECT_EQ(list.GetRectAt(bad), Rect());
    EXPECT_EQ(list.RectAt(bad), nullptr);
    EXPECT_FALSE(list.IsEnabled(bad));
    EXPECT_FALSE(list.Erase(bad));
  }
  EXPECT_TRUE(list.SetRect(0, 5, 6, 7, 8));
  EXPECT_EQ(*list.RectAt(0), Rect(5, 6, 7, 8));
  EXPECT_TRUE(list.Erase(0));
  EXPECT_EQ(list.Size(), 0);
}

TEST(RectListTest, FileFormRoundTripsAndShortDataIsReadAsFarAsItGoes) {
  RectList list;
  list.Add(1, 2, 3, 4);
  list.Add(kMin, -1, kMax, 0);
  std::vector<uint8_t> data = list.ToFileData();
  // A four-byte count comes first, then one fixed-size record per rectangle.
  ASSERT_EQ(data.size(), 4 + 2 * RectList::kRecordSize);

  RectList back;
  back.Add(9, 9, 9, 9);  // loading appends
  ASSERT_TRUE(back.AppendFromFileData(data));
  ASSERT_EQ(back.Size(), 3);
  EXPECT_EQ(back.GetRectAt(2), Rect(kMin, -1, kMax, 0));

  // Loading fails when the four-byte count itself is incomplete. After that the data decides: a
  // count larger than the data holds yields the whole records present, and a negative count yields
  // none.
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    int32_t size;
  } cases[] = {
      {{}, false, 0},
      {{1, 0, 0}, false, 0},
      {RectList().ToFileData(), true, 0},  // an empty list is stored as count 0
      {std::vector<uint8_t>(data.begin(), data.end() - 1), true, 1},  // count 2, 1.9 records
      {{0xFF, 0xFF, 0xFF, 0x7F}, true, 0},                            // huge count, no data
      {{0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, true, 0},                      // negative count
  };
  for (const Case& c : cases) {
    RectList loaded;
    EXPECT_EQ(loaded.AppendFromFileData(c.bytes), c.ok);
    EXPECT_EQ(loaded.Size(), c.size);
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

class RectListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kvr-rectlist-" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers of an interrupted run would otherwise be taken for files of this one.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(RectListFileTest, SaveThenLoadAsPlainFileAndPackedArchiveEntry) {
  RectList list;
  list.Add(1, 2, 3, 4);
  list.Add(-5, -6, 70, 80);
  list.SetEnabled(0, -1, false);  // flags are not stored: everything loads enabled
  ASSERT_TRUE(list.Save(PathOf("areas.dat")));

  RectList plain;
  LoadRequest request;
  request.name = PathOf("AREAS.DAT");  // game paths ignore case
  ASSERT_TRUE(plain.Load(request));
  ASSERT_EQ(plain.Size(), 2);
  EXPECT_TRUE(plain.IsEnabled(0));
  EXPECT_EQ(plain.GetRectAt(1), Rect(-5, -6, 70, 80));

  kvr::tools::PackWriter pack;
  ASSERT_TRUE(pack.Add("map.dat", list.ToFileData(), /*compress=*/true));
  ASSERT_TRUE(pack.Write(PathOf("data.pak")));
  RectList packed;
  LoadRequest entry;
  entry.archive = PathOf("data.pak");
  entry.name = "MAP.dat";
  // Goes with the entry having been added compressed. The name again differs in case from the
  // stored one.
  entry.unpack = true;
  ASSERT_TRUE(packed.Load(entry));
  EXPECT_EQ(packed.Entries().size(), 2u);

  RectList missing;
  request.name = PathOf("missing.dat");
  EXPECT_FALSE(missing.Load(request));
}

TEST_F(RectListFileTest, SavingAnEmptyListReplacesTheOldFile) {
  RectList list;
  list.Add(0, 0, 10, 10);
  ASSERT_TRUE(list.Save(PathOf("hot.dat")));
  list.Clear();
  ASSERT_TRUE(list.Save(PathOf("hot.dat")));
  // Just the count is left. If saving an empty list were skipped, the old rectangle would come
  // back on the next load.
  EXPECT_EQ(fs::file_size(dir_ / "hot.dat"), 4u);
  RectList back;
  LoadRequest request;
  request.name = PathOf("hot.dat");
  ASSERT_TRUE(back.Load(request));
  EXPECT_EQ(back.Size(), 0);
  EXPECT_FALSE(list.Save(PathOf("no/such/folder/hot.dat")));
}

}  // namespace

namespace {

// A display-less window system with one window whose client area sits at (100, 50).
class WindowCoordinatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rectangles, points and lists are given a bare window handle, so they reach this system
    // through the current pointer.
    kvr::ui::WindowSystem::SetCurrent(&system_);
    system_.BindWindowThread();
    kvr::ui::WindowCreate create;
    create.className = "game";
    create.title = "game";
    create.proc = [](kvr::ui::Hwnd, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; };
    create.x = 100;
    create.y = 50;
    create.width = 640;
    create.height = 480;
    window_ = system_.CreateWindow(create);
    ASSERT_NE(window_, 0u);
  }
  // The pointer must be cleared here, since the system it refers to is destroyed with the fixture.
  void TearDown() override { kvr::ui::WindowSystem::SetCurrent(nullptr); }

  // Must stay ahead of the system, which is constructed from it; members are destroyed in reverse
  // order, so the host also outlives it.
  kvr::ui::NullWindowHost host_;
  kvr::ui::WindowSystem system_{host_};
  kvr::ui::Hwnd window_ = 0;
};

TEST_F(WindowCoordinatesTest, RectanglesAndPointsConvertThroughTheWindow) {
  Rect r;
  ASSERT_TRUE(r.GetWindowRect(window_));
  // The window has no frame around its client area here: 100 + 640 = 740 and 50 + 480 = 530.
  EXPECT_EQ(r, Rect(100, 50, 740, 530));
  ASSERT_TRUE(r.GetClientRect(window_));
  EXPECT_EQ(r, Rect(0, 0, 640, 480));

  Rect area(110, 60, 130, 90);
  ASSERT_TRUE(area.ScreenToClient(window_));
  EXPECT_EQ(area, Rect(10, 10, 30, 40));
  ASSERT_TRUE(area.ClientToScreen(window_));
  EXPECT_EQ(area, Rect(110, 60, 130, 90));

  Point p(5, 6);
  ASSERT_TRUE(p.ClientToScreen(window_));
  EXPECT_EQ(p, Point(105, 56));
  ASSERT_TRUE(p.ScreenToClient(window_));
  EXPECT_EQ(p, Point(5, 6));

  // A handle that was not handed out makes the conversion fail, and the point keeps its old value.
  const kvr::ui::Hwnd unknown = window_ + 100;
  EXPECT_FALSE(r.GetWindowRect(unknown));
  EXPECT_FALSE(p.ScreenToClient(unknown));
  EXPECT_EQ(p, Point(5, 6));
}

TEST_F(WindowCoordinatesTest, CursorHitTestsInClientCoordinates) {
  RectList list;
  list.Add(0, 0, 10, 10);
  list.Add(20, 20, 40, 40);
  system_.ReportCursor(window_, 25, 30);
  EXPECT_EQ(list.HitTestCursor(window_), 1);
  Point cursor;
  system_.ReportActivation(window_, true);
  ASSERT_TRUE(cursor.SetToCursorPos());
  // The cursor was reported in client coordinates, while this call gives screen coordinates: 100 +
  // 25 and 50 + 30.
  EXPECT_EQ(cursor, Point(125, 80));
  EXPECT_EQ(list.HitTestCursor(window_ + 100), -1);
  kvr::ui::WindowSystem::SetCurrent(nullptr);
  EXPECT_EQ(list.HitTestCursor(window_), -1);
  EXPECT_FALSE(cursor.SetToCursorPos());
}

}  // namespace
