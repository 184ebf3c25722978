// The per-frame reveal of a text layout under the manual clock: when characters come into view,
// the animation steps, the drawing filters and overrides, and how a record is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/Clock.h"
#include "pmx47/graphics/TextLayout.h"
#include "tests/pmx47/graphics/FakeSpriteFont.h"

namespace {

class TextRevealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetCurrentClock(&clock_);
    layout_.reveal = true;
  }
  void TearDown() override { os::SetCurrentClock(nullptr); }

  void Add(const std::string& text, BaseSpriteFont* font, int32_t ruby = 0, uint32_t wait = 0) {
    for (char c : text) {
      FontOperator record;
      record.SetText(std::string(1, c), false, wait);
      record.font = font;
      record.rubyBaseCount = ruby;
      record.textColor = FloatColor{1, 1, 1, 1};
      layout_.AddRecord(record);
    }
  }

  // Draws a frame and advances the clock; returns the texts drawn in it.
  std::string Frame(uint32_t milliseconds = 10) {
    font_.drawn.clear();
    (void)layout_.Draw();
    clock_.AdvanceMilliseconds(milliseconds);
    std::string texts;
    for (const auto& d : font_.drawn) texts += d.text;
    return texts;
  }

  os::ManualClock clock_;
  FakeSpriteFont font_{16};
  TextLayout layout_;
};

TEST_F(TextRevealTest, OneCharacterEachDelayAndTenStepsToComplete) {
  layout_.characterDelay = 50;
  layout_.tickInterval = 30;
  layout_.fade = true;
  Add("abcd", &font_);
  clock_.AdvanceMilliseconds(1000);
  std::vector<int32_t> shown, steps;
  float previous = 0;
  for (int frame = 0; frame <= 40; ++frame) {
    (void)Frame();
    shown.push_back(layout_.shownCount);
    const float progress = layout_.records[0].progress;
    if (progress != previous) steps.push_back(frame);
    previous = progress;
  }
  // Admitted at frames 0, 6, 12, 18: the first frame more than 50 ms after the last admission.
  const std::vector<int32_t> expectedShown = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
                                              2, 2, 3, 3, 3, 3, 3, 3, 4, 4};
  EXPECT_EQ(std::vector<int32_t>(shown.begin(), shown.begin() + 20), expectedShown);
  // Animation steps come every 40 ms (the first frame more than 30 ms after the last step);
  // ten steps complete the first character, by which time the next three fade in beside it.
  EXPECT_EQ(steps, (std::vector<int32_t>{4, 8, 12, 16, 20, 24, 28, 32, 36, 40}));
  EXPECT_EQ(layout_.records[0].progress, 1.0f);
  EXPECT_EQ(layout_.records[0].textColor.a, 1.0f);
  EXPECT_NEAR(layout_.records[0].edgeColor.a, 0.4f, 1e-5);
  EXPECT_GT(layout_.records[3].progress, 0.0f);
  EXPECT_LT(layout_.records[3].progress, 1.0f);
}

TEST_F(TextRevealTest, ProgressReachesOneInTenAndTwentyFiveSteps) {
  Add("a", &font_);
  layout_.shownCount = 1;
  std::vector<float> progress, slow;
  for (int step = 1; step <= 25; ++step) {
    clock_.AdvanceMilliseconds(1);
    (void)Frame(0);
    progress.push_back(layout_.records[0].progress);
    slow.push_back(layout_.records[0].slowProgress);
  }
  EXPECT_LT(progress[8], 1.0f);
  EXPECT_EQ(progress[9], 1.0f);
  EXPECT_LT(slow[23], 1.0f);
  EXPECT_EQ(slow[24], 1.0f);
}

TEST_F(TextRevealTest, OwnWaitOverridesTheDelayAndHoldFreezes) {
  layout_.characterDelay = 10;
  Add("a", &font_);
  Add("b", &font_, 0, /*wait=*/200);
  clock_.AdvanceMilliseconds(100);
  EXPECT_EQ(Frame(100), "");  // admits a
  EXPECT_EQ(Frame(100), "a");
  EXPECT_EQ(layout_.shownCount, 1) << "b waits 200 ms, not 10";
  (void)Frame(1);  // exactly 200 ms after a
  EXPECT_EQ(layout_.shownCount, 1);
  (void)Frame(1);
  EXPECT_EQ(layout_.shownCount, 2);

  TextLayout& layout = layout_;
  layout.ResetReveal();
  layout.hold = true;
  clock_.AdvanceMilliseconds(10000);
  EXPECT_EQ(Frame(), "");
  EXPECT_EQ(layout.shownCount, 0);
  layout.hold = false;
  clock_.AdvanceMilliseconds(10000);
  (void)Frame();
  EXPECT_EQ(layout.shownCount, 1) << "releasing hold admits one character";
}

TEST_F(TextRevealTest, RubyRunComesIntoViewWithItsBase) {
  layout_.characterDelay = 100;
  Add("ab", &font_);
  Add("xyz", &font_, /*ruby=*/2);
  Add("c", &font_);
  clock_.AdvanceMilliseconds(200);
  std::vector<int32_t> shown;
  for (int frame = 0; frame < 4; ++frame) {
    (void)Frame(60);
    shown.push_back(layout_.shownCount);
  }
  // a, then b after 100 ms, then the whole ruby run in the very next frame, then c.
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 1, 2, 5}));
}

TEST_F(TextRevealTest, RecordsWithoutFontAndTabsAreSkippedButCounted) {
  Add("a", &font_);
  Add("\t", &font_);
  Add("b", nullptr);
  Add("c", &font_);
  layout_.RevealAll();
  EXPECT_EQ(Frame(), "ac");
  EXPECT_EQ(layout_.drawnIndex, 4);
  EXPECT_TRUE(layout_.IsRevealComplete());

  // A layout that ends with a record without a font still completes.
  layout_.ClearRecords();
  Add("a", &font_);
  Add("b", nullptr);
  layout_.ResetReveal();
  for (int frame = 0; frame < 20 && !layout_.IsRevealComplete(); ++frame) (void)Frame(20);
  EXPECT_TRUE(layout_.IsRevealComplete());
}

TEST_F(TextRevealTest, DrawsEachCharacterOnceInTheNewlyCompleteMode) {
  layout_.drawNewlyCompleteOnly = true;
  layout_.characterDelay = 0;
  Add("abc", &font_);
  std::string all;
  for (int frame = 0; frame < 20; ++frame) all += Frame(1);
  EXPECT_EQ(all, "abc");
  layout_.ClearRevealStart();
  EXPECT_EQ(Frame(1), "abc");
  EXPECT_EQ(Frame(1), "");
}

TEST_F(TextRevealTest, FiltersAndOverridesOfTheDrawing) {
  Add("ab", &font_);
  layout_.records[1].progress = 1.0f;
  layout_.records[1].slowProgress = 1.0f;
  layout_.shownCount = 2;
  layout_.hold = true;  // keep the progress as set
  layout_.drawAppearingOnly = true;
  EXPECT_EQ(Frame(), "a");
  layout_.drawAppearingOnly = false;
  layout_.drawCompleteOnly = true;
  EXPECT_EQ(Frame(), "b");
  layout_.drawCompleteOnly = false;
  layout_.noDrawing = true;
  EXPECT_EQ(Frame(), "");
  EXPECT_EQ(font_.begins, 2) << "no drawing switches no fonts";

  // Reveal off: everything at once, alphas from the overrides when set.
  layout_.noDrawing = false;
  layout_.reveal = false;
  layout_.ResetReveal();
  EXPECT_EQ(Frame(), "ab");
  EXPECT_EQ(font_.drawn[0].color.a, 0.0f);
  layout_.textAlphaOverride = layout_.edgeAlphaOverride = true;
  layout_.alternateOverride = layout_.alternateValue = true;
  EXPECT_EQ(Frame(), "ab");
  EXPECT_EQ(font_.drawn[0].color.a, 1.0f);
  EXPECT_TRUE(font_.drawn[0].alternate);
  EXPECT_FALSE(layout_.records[0].alternate) << "the record's own flag comes back";
}

TEST_F(TextRevealTest, OutlineAndShadowDrawTenTimesInTheEdgeColour) {
  Add("a", &font_);
  FontOperator& r = layout_.records[0];
  r.position.Set(10, 20);
  r.offset.Set(1, 1);
  r.outline = r.shadow = r.gradient = true;
  r.shadowOffset.Set(2, 3);
  r.edgeColor = FloatColor{0, 0, 1, 1};
  layout_.reveal = false;
  layout_.textAlphaOverride = layout_.edgeAlphaOverride = true;
  (void)Frame();
  ASSERT_EQ(font_.drawn.size(), 10u);
  const float expected[10][2] = {{10, 21}, {12, 21}, {11, 20}, {11, 22}, {10, 20},
                                 {12, 20}, {10, 22}, {12, 22}, {13, 24}, {11, 21}};
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(font_.drawn[i].x, expected[i][0]) << i;
    EXPECT_EQ(font_.drawn[i].y, expected[i][1]) << i;
    EXPECT_EQ(font_.drawn[i].color.r, i < 9 ? 0.0f : 1.0f) << "edge colour, then text colour";
    EXPECT_EQ(font_.drawn[i].gradient, i == 9) << i;
  }
  layout_.outlineOverride = true;  // outline forced off
  (void)Frame();
  EXPECT_EQ(font_.drawn.size(), 2u);
  EXPECT_TRUE(layout_.records[0].outline);
}

TEST_F(TextRevealTest, TurnZoomAndSlideFollowProgress) {
  layout_.turn = layout_.zoom = layout_.slide = true;
  layout_.turnAngle = 90;
  layout_.zoomAmount = 2;
  layout_.slideOffset.Set(40, -20);
  Add("a", &font_);
  layout_.shownCount = 1;
  clock_.AdvanceMilliseconds(1);
  (void)Frame(1);  // one step: progress 0.1
  ASSERT_EQ(font_.drawn.size(), 1u);
  EXPECT_NEAR(font_.drawn[0].rotation, -81.0f, 1e-4);
  EXPECT_NEAR(font_.drawn[0].scale, 2.8f, 1e-5);
  EXPECT_NEAR(layout_.records[0].offset.x, 36.0f, 1e-4);
  EXPECT_NEAR(font_.drawn[0].y, -18.0f, 1e-4);
}

TEST_F(TextRevealTest, SwitchesFontsOnlyWhenTheyChange) {
  FakeSpriteFont other(20);
  Add("ab", &font_);
  Add("c", &other);
  Add("d", &font_);
  layout_.RevealAll();
  (void)Frame();
  EXPECT_EQ(font_.begins, 2);
  EXPECT_EQ(font_.ends, 2);
  EXPECT_EQ(other.begins, 1);
  EXPECT_EQ(other.ends, 1);
}

TEST_F(TextRevealTest, CompletionNeedsEveryRecordOpaque) {
  EXPECT_TRUE(layout_.IsRevealComplete());
  layout_.fade = true;
  Add("ab", &font_);
  EXPECT_FALSE(layout_.IsRevealComplete());
  layout_.RevealAll();
  EXPECT_FALSE(layout_.IsRevealComplete());
  (void)Frame();
  EXPECT_TRUE(layout_.IsRevealComplete());
}

}  // namespace
