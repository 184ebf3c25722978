// Arranging a text layout against fonts of fixed heights: line breaking by columns and by width,
// the line-start rule and indents, positions in horizontal and vertical writing, and ruby.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"
#include "pmx47/graphics/TextLayout.h"
#include "tests/pmx47/graphics/FakeSpriteFont.h"

namespace {

std::string Sjis(const std::string& utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

// One record a character of the UTF-8 text, drawn by `font`, with ruby base count `ruby`.
void AddText(TextLayout& layout, BaseSpriteFont* font, const std::string& utf8, int32_t ruby = 0) {
  const std::string text = Sjis(utf8);
  for (size_t i = 0; i < text.size();) {
    const bool doubleByte = IsDoubleByteAt(text, i);
    FontOperator record;
    record.SetText(std::string_view(text).substr(i), doubleByte, 0);
    record.font = font;
    record.rubyBaseCount = ruby;
    layout.AddRecord(record);
    i += doubleByte ? 2 : 1;
  }
}

std::vector<int32_t> Lines(const TextLayout& layout) {
  std::vector<int32_t> lines;
  for (const FontOperator& r : layout.records) lines.push_back(r.line);
  return lines;
}

std::string Texts(const TextLayout& layout) {
  std::string all;
  for (const FontOperator& r : layout.records) all += r.text;
  return os::Cp932ToUtf8Lossy(all);
}

struct WrapCase {
  const char* name;
  const char* text;
  int32_t limit;  // columns, or pixels when wrapping by width
  bool lineStartRule;
  bool ignoreLineFeeds;
  std::vector<int32_t> lines;
  bool byWidth = false;
  float spacing = 0;
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

// By width, cells are 10 pixels (plus the spacing): a character counts its cell, one-byte or
// not, as positioning draws it; a tab counts two and a half cells, a line feed half a cell. Either
// way a line breaks only once the count has reached the limit.
TEST_P(WrapTest, NumbersTheLines) {
  const WrapCase& c = GetParam();
  FakeSpriteFont font(10);
  TextLayout layout;
  layout.SetStandardRuleLists();
  layout.wrapByColumns = !c.byWidth;
  layout.columnLimit = c.limit;
  layout.wrapByWidth = c.byWidth;
  layout.widthLimit = c.limit;
  layout.spacing.Set(c.spacing, 0);
  layout.lineStartRule = c.lineStartRule;
  layout.ignoreLineFeeds = c.ignoreLineFeeds;
  AddText(layout, &font, c.text);
  layout.Arrange();
  EXPECT_EQ(Lines(layout), c.lines);
}

std::string CaseName(const ::testing::TestParamInfo<WrapCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, WrapTest,
    ::testing::Values(
        WrapCase{"FiveDoubleByteCharactersFillTenColumns",
                 "あいうえおか",
                 10,
                 false,
                 false,
                 {0, 0, 0, 0, 0, 1}},
        WrapCase{"ClosingMarkHangsAtTheEndOfAFullLine",
                 "あいうえお。か",
                 10,
                 true,
                 false,
                 {0, 0, 0, 0, 0, 0, 1}},
        WrapCase{"WithoutTheRuleTheMarkStartsTheLine",
                 "あいうえお。か",
                 10,
                 false,
                 false,
                 {0, 0, 0, 0, 0, 1, 1}},
        // A line breaks only once it is full: a character that starts before the limit stays,
        // even where it reaches past it.
        WrapCase{"DoubleByteCharacterStartingBeforeTheLimitStays",
                 "abcdefghiあい",
                 10,
                 false,
                 false,
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        WrapCase{"TwentyColumnsHoldTheTenthDoubleByteCharacterAfterAOneByteOne",
                 "Aあいうえおかきくけこさ",
                 20,
                 false,
                 false,
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        WrapCase{"OneByteCharacterFillsTheLastColumn",
                 "abcdefghijk",
                 10,
                 false,
                 false,
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        WrapCase{"TabAddsTheTabWidth", "\tabcd", 6, false, false, {0, 0, 0, 1, 1}},
        WrapCase{"LineFeedBelongsToTheNewLine", "ab\ncd", 10, false, false, {0, 0, 1, 1, 1}},
        WrapCase{"IgnoredLineFeedsDoNotBreak", "ab\ncd", 10, false, true, {0, 0, 0, 0, 0}},
        WrapCase{
            "LimitZeroGivesEveryCharacterItsOwnLine", "あい。う", 0, true, false, {1, 2, 2, 3}}),
    CaseName);

TEST(TextLayoutTest, IndentsContinuationLinesOfABracketedTextOnce) {
  FakeSpriteFont font(24);
  TextLayout layout;
  layout.SetStandardRuleLists();
  layout.wrapByColumns = true;
  layout.columnLimit = 6;
  layout.indentContinuations = true;
  AddText(layout, &font, "「あいうえおか」");
  layout.Arrange();
  EXPECT_EQ(Texts(layout), "「あい　うえお　か」");
  EXPECT_EQ(Lines(layout), (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2}));
  // Arranging again, and with both wrapping modes, keeps one indent a line.
  layout.Arrange();
  layout.wrapByWidth = true;
  layout.widthLimit = 24 * 3;
  layout.Arrange();
  EXPECT_EQ(Texts(layout), "「あい　うえお　か」");
  // The indent stands in the continuation line's first cell.
  EXPECT_EQ(layout.records[3].position.x, 0.0f);
  EXPECT_EQ(layout.records[4].position.x, 24.0f);

  // A text that does not open with a bracket gets no indent.
  layout.ClearRecords();
  AddText(layout, &font, "あいうえおか");
  layout.Arrange();
  EXPECT_EQ(Texts(layout), "あいうえおか");
}

// Records read back from a saved history lose the mark of the indents arranging inserted; the
// layout finds them again where it would insert them, and tells them from full-width spaces of
// the text itself, also one that starts a continuation line right after an indent.
TEST(TextLayoutTest, FindsTheIndentsOfRecordsThatLostTheirMark) {
  FakeSpriteFont font(24);
  struct Case {
    const char* text;
    bool byWidth;
    bool lineStartRule;
    size_t indents;
  } const cases[] = {
      {"「あい　うえおか」", false, false, 2},       {"「あい　うえおか」", false, true, 2},
      {"「あ　いうえおかきくけ」", false, false, 3}, {"「あいうえおかきくけ」", true, false, 3},
      {"あい　うえおか", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextLayout layout;
    layout.SetStandardRuleLists();
    layout.indentContinuations = true;
    layout.lineStartRule = c.lineStartRule;
    layout.wrapByColumns = !c.byWidth;
    layout.columnLimit = 6;
    layout.wrapByWidth = c.byWidth;
    layout.widthLimit = 24 * 3;
    AddText(layout, &font, c.text);
    layout.Arrange();
    std::vector<FontOperator> saved = layout.records;
    for (FontOperator& record : saved) {
      record.inserted = false;
      record.font = nullptr;
    }
    layout.MarkInsertedIndents(saved, &font);
    std::string marks, expected;
    for (size_t i = 0; i < saved.size(); ++i) {
      marks += saved[i].inserted ? 'i' : '.';
      expected += layout.records[i].inserted ? 'i' : '.';
    }
    EXPECT_EQ(marks, expected) << Texts(layout);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), 'i'), c.indents) << Texts(layout);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Width, WrapTest,
    ::testing::Values(
        WrapCase{"FiveCellsALine",
                 "abcdefあい\tg",
                 50,
                 false,
                 false,
                 {0, 0, 0, 0, 0, 1, 1, 1, 1, 2},
                 true},
        // 4 x 12 = 48 < 50: the fifth character still starts the line's last cell.
        WrapCase{"ACellStartingBeforeTheWidthStays",
                 "abcdef",
                 50,
                 false,
                 false,
                 {0, 0, 0, 0, 0, 1},
                 true,
                 2},
        // The tab ends at 25, past 23: "a" begins the next line (at two cells it would stay).
        WrapCase{"TabCountsTwoAndAHalfCells", "\tabc", 23, false, false, {0, 1, 1, 1}, true},
        // The new line starts at 5: "f" starts at 45, past 43, and begins the next line.
        WrapCase{"LineFeedCountsHalfACell",
                 "a\nbcdefg",
                 43,
                 false,
                 false,
                 {0, 1, 1, 1, 1, 1, 2, 2},
                 true},
        // Not breaking the line, the line feed still counts: c starts at 25, past 23.
        WrapCase{"IgnoredLineFeedStillCountsHalfACell",
                 "a\nbcd",
                 23,
                 false,
                 true,
                 {0, 0, 0, 1, 1},
                 true}),
    CaseName);

TEST(TextLayoutTest, WidthWrapPlacesTheNextLineAtTheOrigin) {
  FakeSpriteFont font(10);
  TextLayout layout;
  layout.wrapByWidth = true;
  layout.widthLimit = 50;
  AddText(layout, &font, "abcdefあい\tg");
  layout.Arrange();
  EXPECT_EQ(layout.records[4].position.x, 40.0f);
  EXPECT_EQ(layout.records[5].position.x, 0.0f);
  EXPECT_EQ(layout.records[5].position.y, 10.0f);
}

TEST(TextLayoutTest, BlankLinesCollapse) {
  FakeSpriteFont font(20);
  TextLayout layout;
  layout.origin.Set(5, 7);
  layout.spacing.Set(0, 3);
  AddText(layout, &font, "A\n\nB\tC");
  layout.Arrange();
  EXPECT_EQ(Lines(layout), (std::vector<int32_t>{0, 1, 2, 2, 2, 2}));
  EXPECT_EQ(layout.records[3].position.x, 5.0f);
  EXPECT_EQ(layout.records[3].position.y, 7.0f + 20 + 3);
  // The tab takes no place.
  EXPECT_EQ(layout.records[5].position.x, 25.0f);
}

struct PlaceCase {
  const char* name;
  bool vertical, linesLeftward, centerLines, alignBottom, centerInCell, fixedPitch;
  // Expected positions of the four characters: big, small (line 0), big, big (line 1).
  std::vector<FloatPair> positions;
};

class PositionTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PositionTest, PlacesCells) {
  const PlaceCase& c = GetParam();
  FakeSpriteFont big(20), small(10);
  TextLayout layout;
  layout.origin.Set(100, 50);
  layout.spacing.Set(2, 4);
  layout.vertical = c.vertical;
  layout.linesLeftward = c.linesLeftward;
  layout.centerLines = c.centerLines;
  layout.alignBottom = c.alignBottom;
  layout.centerInCell = c.centerInCell;
  layout.fixedPitch = c.fixedPitch;
  AddText(layout, &big, "A");
  AddText(layout, &small, "b\n");
  AddText(layout, &big, "CD");
  layout.Arrange();
  std::vector<FloatPair> got;
  for (const FontOperator& r : layout.records) {
    if (!r.IsLineFeed()) got.push_back(r.position);
  }
  ASSERT_EQ(got.size(), c.positions.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, c.positions[i].x) << "character " << i;
    EXPECT_EQ(got[i].y, c.positions[i].y) << "character " << i;
  }
  EXPECT_EQ(layout.records[1].centre.x, 5.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, PositionTest,
                         ::testing::Values(PlaceCase{"Horizontal",
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     {{100, 50}, {122, 50}, {100, 74}, {122, 74}}},
                                           PlaceCase{"AlignBottom",
                                                     false,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     false,
                                                     {{100, 50}, {122, 60}, {100, 74}, {122, 74}}},
                                           PlaceCase{"CentredInCell",
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     {{100, 50}, {127, 55}, {100, 74}, {122, 74}}},
                                           PlaceCase{"FixedPitch",
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     true,
                                                     {{100, 50}, {122, 50}, {100, 74}, {122, 74}}},
                                           PlaceCase{"CentredLines",
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     {{80, 50}, {102, 50}, {80, 74}, {102, 74}}},
                                           PlaceCase{"VerticalLinesRightward",
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     {{100, 50}, {100, 74}, {122, 50}, {122, 74}}},
                                           PlaceCase{"VerticalLinesLeftward",
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     false,
                                                     {{100, 50}, {100, 74}, {78, 50}, {78, 74}}},
                                           PlaceCase{"VerticalCentred",
                                                     true,
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     false,
                                                     {{100, 30}, {100, 54}, {78, 30}, {78, 54}}}),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TextLayoutTest, RubyStandsCentredAboveItsBase) {
  FakeSpriteFont base(24), ruby(12);
  TextLayout layout;
  layout.origin.Set(52, 40);
  AddText(layout, &base, "今日");  // 52..100
  AddText(layout, &base, "漢字");  // 100..148
  AddText(layout, &ruby, "かん", 2);
  AddText(layout, &base, "だ");
  layout.Arrange();
  EXPECT_EQ(layout.records[4].position.x, 112.0f);
  EXPECT_EQ(layout.records[5].position.x, 124.0f);
  EXPECT_EQ(layout.records[4].position.y, 40.0f - 12);
  // Ruby takes no place in the line.
  EXPECT_EQ(layout.records[6].position.x, 148.0f);
}

TEST(TextLayoutTest, RubyBaseCountIsClampedToTheTextBeforeIt) {
  FakeSpriteFont base(24), ruby(12);
  TextLayout layout;
  AddText(layout, &base, "字");
  AddText(layout, &ruby, "じじじ", 5);
  layout.Arrange();
  // Three ruby characters centred over the one base character.
  EXPECT_EQ(layout.records[1].position.x, 12.0f - 18.0f);
  EXPECT_EQ(layout.records[1].position.y, -12.0f);

  // Ruby with nothing before it stands over the origin.
  TextLayout alone;
  alone.origin.Set(30, 30);
  AddText(alone, &ruby, "か", 1);
  alone.Arrange();
  EXPECT_EQ(alone.records[0].position.x, 24.0f);
  EXPECT_EQ(alone.records[0].position.y, 18.0f);
}

TEST(TextLayoutTest, RubyFollowsABaseThatWraps) {
  FakeSpriteFont base(24), ruby(12);
  TextLayout layout;
  layout.wrapByColumns = true;
  layout.columnLimit = 6;
  AddText(layout, &base, "あい漢字");
  AddText(layout, &ruby, "かんじじ", 2);
  layout.Arrange();
  // 漢 ends line 0 at x 48..72 and 字 starts line 1. The run is centred on the base as if it
  // were one line (48..96): it starts over 漢 and continues at the line start above 字 once it
  // reaches the end of 漢.
  ASSERT_EQ(layout.records[3].line, 1);
  EXPECT_EQ(layout.records[4].position.x, 48.0f);
  EXPECT_EQ(layout.records[4].position.y, -12.0f);
  EXPECT_EQ(layout.records[5].position.x, 60.0f);
  EXPECT_EQ(layout.records[6].position.x, 0.0f);
  EXPECT_EQ(layout.records[6].position.y, 24.0f - 12.0f);
  EXPECT_EQ(layout.records[7].position.x, 12.0f);
}

TEST(TextLayoutTest, PreparesGlyphsWithTheDrawFlag) {
  FakeSpriteFont font(16);
  TextLayout layout;
  AddText(layout, &font, "ab");
  FontOperator noFont;
  noFont.SetText("c", false, 0);
  layout.AddRecord(noFont);
  layout.Arrange();
  EXPECT_EQ(font.prepared, (std::vector<std::string>{"a-", "b-", "c-"}));
  font.prepared.clear();
  layout.alternateOverride = true;
  layout.alternateValue = true;
  layout.Arrange();
  EXPECT_EQ(font.prepared, (std::vector<std::string>{"a+", "b+", "c+"}));
}

TEST(TextLayoutTest, RuleListsMatchWholeCharacters) {
  TextLayout layout;
  layout.SetStandardRuleLists();
  EXPECT_EQ(layout.indentList.size(), 7u);
  EXPECT_EQ(layout.lineStartList.size(), 12u);
  EXPECT_TRUE(TextLayout::InRuleList(layout.lineStartList, Sjis("。")));
  EXPECT_FALSE(TextLayout::InRuleList(layout.lineStartList, Sjis("「")));
  EXPECT_TRUE(TextLayout::InRuleList(layout.indentList, Sjis("「")));
  // A lone lead byte is not the character it starts.
  EXPECT_FALSE(TextLayout::InRuleList(layout.lineStartList, Sjis("。").substr(0, 1)));
}

TEST(TextLayoutTest, ResetKeepsRuleListsAndTwoOverrides) {
  FakeSpriteFont font(16);
  TextLayout layout;
  layout.SetStandardRuleLists();
  AddText(layout, &font, "ab");
  layout.gradientOverride = layout.outlineOverride = layout.outlineValue = true;
  layout.shadowOverride = layout.reveal = layout.vertical = true;
  layout.tabWidth = 8;
  layout.textAlphaValue = 0.5f;
  layout.Reset();
  EXPECT_TRUE(layout.records.empty());
  EXPECT_EQ(layout.indentList.size(), 7u);
  EXPECT_TRUE(layout.gradientOverride && layout.outlineOverride && layout.outlineValue);
  EXPECT_FALSE(layout.shadowOverride || layout.reveal || layout.vertical);
  EXPECT_EQ(layout.tabWidth, 4);
  EXPECT_EQ(layout.textAlphaValue, 1.0f);
}

}  // namespace
