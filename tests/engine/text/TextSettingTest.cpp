// The line phase machine of the message text, step by step under the manual clock.
#include <algorithm>

#include "engine/text/SkipMap.h"
#include "tests/engine/text/TextTestFixture.h"
#include "tests/support/DeathMessage.h"

namespace {

// What each hook writes into big[n] (then n += 1), so the order of hook runs can be read back.
constexpr int32_t kShow = 1, kWait = 2, kDrawn = 3, kLineEnd = 4;

std::string Hook(int32_t mark, const std::string& then = "") {
  return "big[n] = " + std::to_string(mark) + "\nn += 1\n" + then;
}

class TextSettingTest : public TextTest {
 protected:
  // The hook runs recorded in big[0..n).
  std::vector<int32_t> HookRuns() {
    std::vector<int32_t> runs;
    for (int32_t i = 0; i < *Find<spt::ValueType::Int>("n", 0); ++i) {
      runs.push_back(*Find<spt::ValueType::Int>("big", i));
    }
    return runs;
  }
  // Installs all four hooks; the drawn hook ends the wait once the reveal is complete.
  void SetAllHooks() {
    Assemble("show.spt", Hook(kShow));
    Assemble("wait.spt", Hook(kWait));
    Assemble("drawn.spt",
             Hook(kDrawn, "if (bool(Text.IsRevealComplete())) {\n  Text.LineDone()\n}\n"));
    Assemble("end.spt", Hook(kLineEnd));
    Assemble("hooks.spt",
             "Text.SetShowHook(\"show.spt\")\nText.SetWaitHook(\"wait.spt\")\n"
             "Text.SetDrawnHook(\"drawn.spt\")\nText.SetLineEndHook(\"end.spt\")\n");
    RunScript("hooks.spt");
  }
};

TEST_F(TextSettingTest, LineIsShownRevealedWaitedOnAndAdvancedWithEachHookAtItsPoint) {
  PrepareFonts();
  SetAllHooks();
  // Speed 1 with a 50 ms delay a character; frames of 20 ms.
  RunSource("Text.SetTextSpeed(1, 80, 50, 48, 32, 16)");
  const std::vector<Step> steps = RunLine("text \"あいう\"");
  ASSERT_GE(steps.size(), 5u);

  // Every step but the last stays; the phases run 0, 1, 2 (until the wait ends), 3, 4.
  EXPECT_EQ(steps.back().result, ExecuteResult::Next);
  EXPECT_EQ(steps.back().phase, TextPhase::FinishLine);
  EXPECT_EQ(steps[0].phase, TextPhase::BeginLine);
  EXPECT_EQ(steps[1].phase, TextPhase::ShowLine);
  const size_t waits = steps.size() - 4;
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    EXPECT_EQ(steps[i].result, ExecuteResult::Stay) << i;
    if (i >= 2 && i < 2 + waits) {
      EXPECT_EQ(steps[i].phase, TextPhase::WaitLine) << i;
    }
  }
  EXPECT_EQ(steps[2 + waits].phase, TextPhase::AdvanceLine);
  EXPECT_EQ(TheTextSetting().phase, TextPhase::BeginLine);

  // Three characters at 50 ms each cannot be revealed in less than 150 ms of 20 ms frames; each
  // pass draws the characters in view, and they come into view one at a time.
  EXPECT_GE(waits, 150u / 20u);
  size_t inView = 0;
  for (size_t i = 2; i < 2 + waits; ++i) {
    const size_t drawnNow = steps[i].drawn - steps[i - 1].drawn;
    EXPECT_TRUE(drawnNow == inView || drawnNow == inView + 1) << i;
    inView = drawnNow;
  }
  EXPECT_EQ(inView, 3u);
  EXPECT_TRUE(TheTextSetting().layout.IsRevealComplete());
  const std::vector<FakeSpriteFont::Drawn>& drawn = recording[0].drawn;
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().text, Sjis("う"));

  // The show hook once, then the wait and drawn hooks around every draw, the line-end hook last.
  std::vector<int32_t> expected = {kShow};
  for (size_t i = 0; i < waits; ++i) {
    expected.push_back(kWait);
    expected.push_back(kDrawn);
  }
  expected.push_back(kLineEnd);
  EXPECT_EQ(HookRuns(), expected);

  // The finished line is the newest backlog entry, with its characters.
  ASSERT_EQ(TheTextSetting().backlog.Count(), 1u);
  EXPECT_EQ(EntryText(TheTextSetting().backlog.entries[0]), Sjis("あいう"));
}

TEST_F(TextSettingTest, TheLayoutWalkTurnsEntriesIntoStyledCharacters) {
  PrepareFonts(/*ruby=*/true);
  FontObject& base = Font(0);
  base.textColor.Set(255, 10, 20, 30);
  base.shadow = true;
  FontObject& ruby = Font(1);
  ruby.textColor.Set(255, 200, 0, 0);
  FontObject& other = Font(2);
  other.textColor.Set(255, 0, 200, 0);
  other.outline = true;
  RunSource("Text.SetFontSlot(2, fonts[2])");
  struct Case {
    const char* line;
    const char* texts;  // the records' texts, one character each, "|" between
    std::vector<uint32_t> waits;
    std::vector<int32_t> ruby;
    std::vector<int32_t> fonts;  // recording font index of each record
  };
  const Case cases[] = {
      // Only the character after a wait entry waits.
      {"{nowait}{wait 500}ab", "a|b", {500, 0}, {0, 0}, {0, 0}},
      // Ruby over the two characters before it, in the ruby font; afterwards the old style.
      {"{nowait}漢字{ruby 2}かんじ{/ruby}だ",
       "漢|字|か|ん|じ|だ",
       {0, 0, 0, 0, 0, 0},
       {0, 0, 2, 2, 2, 0},
       {0, 0, 1, 1, 1, 0}},
      // A font change takes the slot's font; an empty slot or one outside the table changes
      // nothing; string slots add nothing.
      {"{nowait}a{font 2}b{font 7}c{font 300}d{slot 4}e",
       "a|b|c|d|e",
       {0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0},
       {0, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<Step> steps = RunLine(std::string("text \"") + c.line + "\"");
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().result, ExecuteResult::Next);
    const std::vector<FontOperator>& records = TheTextSetting().layout.records;
    std::string texts;
    for (size_t i = 0; i < records.size(); ++i) {
      texts += (i ? "|" : "") + records[i].text;
      ASSERT_LT(i, c.waits.size());
      EXPECT_EQ(records[i].wait, c.waits[i]) << i;
      EXPECT_EQ(records[i].rubyBaseCount, c.ruby[i]) << i;
      EXPECT_EQ(records[i].font, &recording[static_cast<size_t>(c.fonts[i])]) << i;
    }
    EXPECT_EQ(texts, Sjis(c.texts));
  }
  // Colours are converted for the drawing mode (the GDI mode exchanges red and blue); the shadow
  // flag comes from the default font only, a font change keeps it.
  const FontOperator& last = TheTextSetting().layout.records.back();
  EXPECT_FLOAT_EQ(last.textColor.g, 200.0f / 255.0f);
  EXPECT_TRUE(last.outline);
  EXPECT_TRUE(last.shadow);
  const FontOperator& first = TheTextSetting().layout.records.front();
  EXPECT_FLOAT_EQ(first.textColor.r, 30.0f / 255.0f);
  EXPECT_FLOAT_EQ(first.textColor.b, 10.0f / 255.0f);
}

TEST_F(TextSettingTest, PartsOfALineShareTheLayoutAndUseConsecutiveVoiceFiles) {
  PrepareFonts();
  Assemble("show.spt", Hook(kShow));
  Assemble("line-info.spt", "Text.GetLineInfo(a)\nbig[100 + n] = a[1]\n");
  Assemble("hooks.spt", "Text.SetShowHook(\"show.spt\")\nText.SetDrawnHook(\"line-info.spt\")\n");
  RunScript("hooks.spt");
  const std::vector<Step> steps = RunLine("text voice=1 number=40 \"ab{nowait}{part}{nowait}c\"");
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back().result, ExecuteResult::Next);
  // Two parts, each shown once; the second's characters follow the first's in one layout.
  EXPECT_EQ(HookRuns(), (std::vector<int32_t>{kShow, kShow}));
  EXPECT_EQ(TheTextSetting().layout.records.size(), 3u);
  EXPECT_EQ(*Find<spt::ValueType::Int>("big", 101), 40);
  EXPECT_EQ(*Find<spt::ValueType::Int>("big", 102), 41);
  ASSERT_EQ(TheTextSetting().backlog.Count(), 1u);
  EXPECT_EQ(EntryText(TheTextSetting().backlog.entries[0]), "abc");
  EXPECT_EQ(TheTextSetting().backlog.entries[0].voice.voiceNumber, 40);
}

TEST_F(TextSettingTest, ALineOfOnlyItsEndWaitsLikeAnyOtherAndLeavesAnEmptyEntry) {
  PrepareFonts();
  Assemble("drawn.spt", "n += 1\nif (n == 3) {\n  Text.LineDone()\n}\n");
  Assemble("hooks.spt", "Text.SetDrawnHook(\"drawn.spt\")\n");
  RunScript("hooks.spt");
  const std::vector<Step> steps = RunLine("text \"\"");
  EXPECT_EQ(steps.back().result, ExecuteResult::Next);
  EXPECT_EQ(*Find<spt::ValueType::Int>("n", 0), 3);
  ASSERT_EQ(TheTextSetting().backlog.Count(), 1u);
  EXPECT_TRUE(TheTextSetting().backlog.entries[0].records.empty());
}

TEST_F(TextSettingTest, AbortAndHookResultsEndTheLineWithoutABacklogEntry) {
  PrepareFonts();
  Assemble("abort.spt", "Text.AbortLine()\n");
  Assemble("switch.spt", "switchscript(0, \"elsewhere.spt\")()\n");
  Assemble("elsewhere.spt", "n = 1\n");
  struct Case {
    const char* hooks;
    ExecuteResult result;
  };
  const Case cases[] = {
      {"Text.SetWaitHook(\"abort.spt\")", ExecuteResult::Interrupt},
      {"Text.SetShowHook(\"abort.spt\")", ExecuteResult::Interrupt},
      {"Text.SetDrawnHook(\"switch.spt\")", ExecuteResult::SwitchScript},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hooks);
    TheTextSetting().SetHook(TextSetting::HookSlot::kShow, "");
    TheTextSetting().SetHook(TextSetting::HookSlot::kWait, "");
    TheTextSetting().SetHook(TextSetting::HookSlot::kDrawn, "");
    RunSource(c.hooks);
    const std::vector<Step> steps = RunLine("text \"abc\"");
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().result, c.result);
    EXPECT_EQ(TheTextSetting().phase, TextPhase::BeginLine);
    EXPECT_EQ(TheTextSetting().backlog.Count(), 0u);
    EXPECT_FALSE(TheTextSetting().abortRequest);
    Runtime().DropPendingSwitch();
  }
}

TEST_F(TextSettingTest, BacklogKeepsTheNewestLinesUpToItsLimit) {
  PrepareFonts();
  struct Case {
    int32_t limit;
    size_t kept;
  };
  // 0 keeps nothing and a limit below -1 means none, as -1 does.
  for (const Case c : {Case{-1, 5}, Case{3, 3}, Case{0, 0}, Case{-7, 5}}) {
    SCOPED_TRACE(c.limit);
    TheTextSetting().backlog.Clear();
    RunSource("Text.SetBacklogLimit(" + std::to_string(c.limit) + ")");
    for (int line = 1; line <= 5; ++line) {
      const auto steps = RunLine("text \"{nowait}" + std::to_string(line) + "\"");
      ASSERT_EQ(steps.back().result, ExecuteResult::Next);
    }
    ASSERT_EQ(TheTextSetting().backlog.Count(), c.kept);
    if (c.kept > 0) {
      EXPECT_EQ(EntryText(TheTextSetting().backlog.entries[0]), "5");
      EXPECT_EQ(EntryText(TheTextSetting().backlog.entries.back()), std::to_string(6 - c.kept));
    }
  }
}

TEST_F(TextSettingTest, ReadLinesAreMarkedAndSkippedTheSecondTime) {
  PrepareFonts();
  // The drawn hook skips read lines when asked to, else waits for the whole reveal.
  Assemble("drawn.spt",
           "n += 1\n"
           "Text.GetSkipFlags(a)\n"
           "if (a[1] == 1 && a[3] == 1) {\n"
           "  Text.RevealAll()\n"
           "  Text.LineDone()\n"
           "}\n"
           "if (bool(Text.IsRevealComplete())) {\n"
           "  Text.LineDone()\n"
           "}\n");
  Assemble("hooks.spt",
           "Text.SetDrawnHook(\"drawn.spt\")\nText.SetSkipFlags(false, true, false)\n"
           "Text.SetTextSpeed(0, 100, 64, 48, 32, 16)\n");
  RunScript("hooks.spt");
  const std::string line = "int pad\ntext \"abcd\"\n";
  // The line's source line (counted from 0) is listed for the script, unread.
  Assemble("line.spt", line);
  const int32_t sourceLine = Runtime().scripts.Load("line.spt")->statements[1].line;
  skipMap.entries.push_back({"line.spt", "line.kvs", {{sourceLine, 0}}});

  std::vector<Step> first = RunLine(line);
  EXPECT_EQ(first.back().result, ExecuteResult::Next);
  EXPECT_FALSE(skipMap.lineWasRead);
  EXPECT_TRUE(skipMap.IsRead("LINE.spt", sourceLine));
  const int32_t firstPasses = *Find<spt::ValueType::Int>("n", 0);
  EXPECT_GE(firstPasses, 4 * 100 / 20);

  *Find<spt::ValueType::Int>("n", 0) = 0;
  std::vector<Step> second = RunLine(line);
  EXPECT_EQ(second.back().result, ExecuteResult::Next);
  EXPECT_TRUE(skipMap.lineWasRead);
  EXPECT_EQ(*Find<spt::ValueType::Int>("n", 0), 1);
  // Skipping shows the whole line at once.
  EXPECT_EQ(TheTextSetting().layout.records.size(), 4u);
}

TEST_F(TextSettingTest, AutoModeGoesOnAFixedTimeAfterTheRevealCompletes) {
  PrepareFonts();
  // Auto mode as games write it: once everything is shown, wait so many passes, then go on.
  Assemble("drawn.spt",
           "if (bool(Text.IsRevealComplete())) {\n"
           "  n += 1\n"
           "  if (n == 5) {\n"
           "    Text.LineDone()\n"
           "  }\n"
           "}\n");
  Assemble("hooks.spt",
           "Text.SetDrawnHook(\"drawn.spt\")\nText.SetTextSpeed(2, 80, 64, 40, 32, 16)\n");
  RunScript("hooks.spt");
  const std::vector<Step> steps = RunLine("text \"abc\"");
  EXPECT_EQ(steps.back().result, ExecuteResult::Next);
  // The last five passes each drew all three characters; the line went on after the fifth.
  ASSERT_GE(steps.size(), 9u);
  const size_t lastWait = steps.size() - 3;
  for (size_t i = lastWait - 4; i <= lastWait; ++i) {
    EXPECT_EQ(steps[i].phase, TextPhase::WaitLine);
    EXPECT_EQ(steps[i].drawn - steps[i - 1].drawn, 3u) << i;
  }
  EXPECT_LT(steps[lastWait - 5].drawn - steps[lastWait - 6].drawn, 3u);
  EXPECT_EQ(*Find<spt::ValueType::Int>("n", 0), 5);
}

TEST_F(TextSettingTest, SpeedSelectionSetsTheRevealAtTheStartOfEachLine) {
  PrepareFonts();
  struct Case {
    const char* speeds;
    bool reveal;
    uint32_t delay;
  };
  const Case cases[] = {
      {"5, 80, 64, 48, 32, 16", false, 0},
      {"0, 90, 64, 48, 32, 16", true, 90},
      {"4, 80, 64, 48, 32, 7", true, 7},
      // A selection the table does not hold is kept and means no wait; the game goes on.
      {"6, 80, 64, 48, 32, 16", false, 0},
      {"-1, 80, 64, 48, 32, 16", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speeds);
    RunSource(std::string("Text.SetTextSpeed(") + c.speeds + ")");
    (void)RunLine("text \"{nowait}x\"");
    EXPECT_EQ(TheTextSetting().layout.reveal, c.reveal);
    if (c.reveal) {
      EXPECT_EQ(TheTextSetting().layout.characterDelay, c.delay);
    }
  }
  RunSource("Text.GetTextSpeed(a)");
  Expect("a[0]=-1");
  // Both forms read back the selection and the first five delays; the sixth never changes.
  RunSource(
      "Text.SetTextSpeed(2, 100, 90, 80, 70, 60)\nText.GetTextSpeed(a)\n"
      "Text.GetTextSpeed(b[0], b[1], b[2], b[3], b[4], b[5])");
  Expect("a[0]=2 a[1]=100 a[2]=90 a[3]=80 a[4]=70 a[5]=60 b[0]=2 b[5]=60");
  EXPECT_EQ(TheTextSetting().speedTable[5], 0);
}

using TextSettingDeathTest = TextSettingTest;

TEST_F(TextSettingDeathTest, ALineWithoutADefaultFontOrInsideAHookIsFatal) {
  EXPECT_EXIT(RunSource("text \"a\""), ::testing::ExitedWithCode(255),
              "デフォルトフォントが存在しないのにテキスト描画が呼び出されました。");
  PrepareFonts();
  Assemble("nested.spt", "text \"b\"\n");
  Assemble("hooks.spt", "Text.SetShowHook(\"nested.spt\")\n");
  RunScript("hooks.spt");
  EXPECT_EXIT(RunSource("text \"a\""), ::testing::ExitedWithCode(255),
              "カスタムコール中にこのコマンドを呼び出すことはできません。");
  EXPECT_EXIT(RunSource("Text.SetFontSlot(259, fonts[0])"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("1 番目の引数は設定範囲を超えています。"));
}

TEST_F(TextSettingTest, FontsThatGoAwayLeaveNoPointersBehind) {
  PrepareFonts();
  const std::vector<Step> steps = RunLine("text \"{nowait}ab\"");
  ASSERT_EQ(steps.back().result, ExecuteResult::Next);
  ASSERT_EQ(TheTextSetting().backlog.entries[0].records[0].font, &recording[0]);
  // Destroying the variables destroys their fonts: slots, the layout and the backlog let go.
  Runtime().globals.Clear();
  EXPECT_EQ(TheTextSetting().fontTable.Get(0), nullptr);
  EXPECT_EQ(TheTextSetting().layout.records[0].font, nullptr);
  EXPECT_EQ(TheTextSetting().backlog.entries[0].records[0].font, nullptr);
}

}  // namespace
