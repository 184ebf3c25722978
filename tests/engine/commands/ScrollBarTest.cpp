// Scroll-bar models: the value-to-thumb and thumb-to-value mappings (rounding, both directions,
// bars without travel or maximum), drags and clicks on the track, and the sixteen models apart.
#include <gtest/gtest.h>

#include "tests/engine/commands/InputTestFixture.h"

namespace {

// The bar of the examples: track (100, 0, 300, 20), a 20-pixel thumb, values 0 to 100, step 10.
ScrollBarModel Bar(float value, bool increasing) {
  ScrollBarModel m;
  m.track = Rect(100, 0, 300, 20);
  m.thumb = Rect(0, 0, 20, 7);
  m.maximum = 100;
  m.step = 10;
  m.value = value;
  m.increasing = increasing;
  m.UpdateRange();
  m.PlaceThumb();
  return m;
}

TEST(ScrollBarModelTest, TheThumbFollowsTheValue) {
  struct Case {
    float value;
    bool increasing;
    int32_t left;
  };
  const Case cases[] = {
      {50.0f, true, 190},   // 180 / 100 * 50 = 90
      {51.0f, true, 192},   // 91.8 rounds up
      {50.25f, true, 190},  // 90.45 stays down
      {0.0f, true, 100},    {100.0f, true, 280},
      {0.0f, false, 280},                         // growing to the left: 0 is at the right end
      {100.0f, false, 100}, {-20.0f, true, 100},  // outside the range: held at the ends
      {500.0f, true, 280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ScrollBarModel m = Bar(c.value, c.increasing);
    EXPECT_EQ(m.range, 180);
    EXPECT_EQ(m.thumb, Rect(c.left, 0, c.left + 20, 20));  // the track's top and bottom
  }
}

TEST(ScrollBarModelTest, TheValueFollowsTheThumbAndSteps) {
  ScrollBarModel m = Bar(50.0f, true);
  m.thumb.MoveTo(145, 0);
  m.TakeValueFromThumb();
  EXPECT_FLOAT_EQ(m.value, 25.0f);
  m.increasing = false;
  m.TakeValueFromThumb();
  EXPECT_FLOAT_EQ(m.value, 75.0f);
  // A non-increasing bar: adding -5 raises the value by 5.
  m.AddValue(-5.0f);
  EXPECT_FLOAT_EQ(m.value, 80.0f);
  m.AddValue(-500.0f);
  EXPECT_FLOAT_EQ(m.value, 100.0f);
}

TEST(ScrollBarModelTest, BarsWithoutTravelOrMaximumStayPut) {
  ScrollBarModel noMaximum = Bar(30.0f, true);
  noMaximum.maximum = 0;
  noMaximum.PlaceThumb();
  EXPECT_EQ(noMaximum.thumb.left, 100);
  noMaximum.ClampValue();
  EXPECT_FLOAT_EQ(noMaximum.value, 0.0f);
  // A thumb as wide as the track, and one wider: no division by zero, the thumb at the start.
  for (int32_t width : {200, 260}) {
    ScrollBarModel m;
    m.track = Rect(0, 0, 200, 10);
    m.thumb = Rect(0, 0, width, 10);
    m.maximum = 10;
    m.value = 4.0f;
    m.UpdateRange();
    m.PlaceThumb();
    EXPECT_EQ(m.thumb.left, 0);
    m.TakeValueFromThumb();
    EXPECT_FLOAT_EQ(m.value, 4.0f);
  }
}

class ScrollBarScriptTest : public InputTest {
 protected:
  const char* kSetup =
      "ScrollBar.SetupScrollBar(0, 100, 0, 300, 20, 20, 20, 100, 10, 50.0, false, true)";
  ScrollBarModel& Model(int i) { return TheScrollBarScript().models[static_cast<size_t>(i)]; }
};

TEST_F(ScrollBarScriptTest, DraggingTheThumbStopsAtTheEndOfTheTrack) {
  RunSource(kSetup);
  MoveMouse(195, 10);  // on the thumb
  RunSource("ScrollBar.UpdateScrollBar(0, 0, true)");
  EXPECT_TRUE(Model(0).dragging);
  EXPECT_FLOAT_EQ(Model(0).value, 50.0f);  // the press alone changes nothing
  MoveMouse(215, 10);
  RunRows(
      {{"ScrollBar.UpdateScrollBar(0, 0, true)\nScrollBar.GetThumbPos(0, i, j)\n"
        "f = float(ScrollBar.GetScrollValue(0))",
        "i=210 j=0"}});
  EXPECT_NEAR(Model(0).value, 110.0f * 100.0f / 180.0f, 1e-4);
  MoveMouse(715, 10);
  RunSource("ScrollBar.UpdateScrollBar(0, 0, true)");
  EXPECT_EQ(Model(0).thumb.left, 280);
  EXPECT_FLOAT_EQ(Model(0).value, 100.0f);
  RunSource("ScrollBar.UpdateScrollBar(0, 0, false)");
  EXPECT_FALSE(Model(0).dragging);
  // Growing to the left, the same drag to the right end gives 0.
  RunSource("ScrollBar.SetupScrollBar(1, 100, 0, 300, 20, 20, 20, 100, 10, 50.0, false, false)");
  MoveMouse(195, 10);
  RunSource("ScrollBar.UpdateScrollBar(1, 0, true)");
  MoveMouse(695, 10);
  RunSource("ScrollBar.UpdateScrollBar(1, 0, true)");
  EXPECT_FLOAT_EQ(Model(1).value, 0.0f);
}

TEST_F(ScrollBarScriptTest, AClickBesideTheThumbStepsTheValue) {
  RunSource(kSetup);
  struct Click {
    int32_t x;
    float value;
  };
  const Click clicks[] = {
      {110, 40.0f}, {110, 30.0f}, {110, 20.0f}, {110, 10.0f},
      {110, 0.0f},  {110, 0.0f},  {250, 10.0f},  // right of the thumb
      {122, 10.0f},                              // on the thumb: nothing
      {100, 10.0f},                              // on the track's edge: nothing
      {350, 10.0f},                              // outside the track
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.x);
    MoveMouse(c.x, 10);
    RunSource("ScrollBar.UpdateScrollBar(0, 1, false)");
    EXPECT_FLOAT_EQ(Model(0).value, c.value);
  }
  RunSource("ScrollBar.AddScrollValue(0, 25.5)");
  EXPECT_FLOAT_EQ(Model(0).value, 35.5f);
}

TEST_F(ScrollBarScriptTest, APressOnTheThumbWhileAnotherBarIsDraggedStartsNoSecondDrag) {
  RunSource(kSetup);
  RunSource("ScrollBar.SetupScrollBar(2, 100, 40, 300, 60, 20, 20, 100, 10, 50.0, false, true)");
  MoveMouse(195, 10);
  RunSource("ScrollBar.UpdateScrollBar(0, 0, true)");
  MoveMouse(195, 50);
  RunSource("ScrollBar.UpdateScrollBar(2, 0, true)");
  EXPECT_TRUE(Model(0).dragging);
  EXPECT_FALSE(Model(2).dragging);
}

TEST_F(ScrollBarScriptTest, SixteenBarsKeepTheirOwnValues) {
  // Bar i: a track 100 + 10 i wide at row i, values 0 to 10 (i + 1), value i, growing to the
  // right for even i.
  RunSource(
      "i = 0\nf = 0.0\nwhile (i < 16) {\n"
      "  ScrollBar.SetupScrollBar(i, 0, i * 30, 100 + i * 10, i * 30 + 8, 10, 8, 10 * (i + 1), 1, "
      "f, false, i % 2 == 0)\n"
      "  i += 1\n  f += 1.0\n}\n"
      "i = 0\nwhile (i < 16) {\n"
      "  ScrollBar.GetThumbPos(i, a[0], a[1])\n  big[i] = a[0]\n  big[i + 16] = a[1]\n"
      "  i += 1\n}");
  auto* big = Find<spt::ValueType::Int>("big", 0);
  ASSERT_NE(big, nullptr);
  for (int32_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const int32_t range = 90 + 10 * i;
    // range / maximum * value: the offset from the growing end, rounded as the thumb rounds.
    const float p =
        static_cast<float>(range) / static_cast<float>(10 * (i + 1)) * static_cast<float>(i);
    const auto whole =
        static_cast<int32_t>(p) + (p - static_cast<float>(static_cast<int32_t>(p)) > 0.5f ? 1 : 0);
    EXPECT_EQ(big[i], i % 2 == 0 ? whole : range - whole);
    EXPECT_EQ(big[i + 16], i * 30);
    EXPECT_FLOAT_EQ(Model(i).value, static_cast<float>(i));
  }
}

TEST_F(ScrollBarScriptTest, ABarNumberOutsideTheSixteenIsTheRangeError) {
  EXPECT_EXIT(RunSource("ScrollBar.GetScrollValue(16)"), ::testing::ExitedWithCode(255),
              "現在の値は 16 です");
}

TEST_F(ScrollBarScriptTest, EveryStatementHasAHandler) {
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::ScrollBar), 256 - 5);
}

}  // namespace
