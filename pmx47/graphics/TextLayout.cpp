/*
 * Looks after the record list and reveal counters that arranging and drawing share. Records enter
 * at zero progress and transparent, and the reveal can then be rewound or jumped to its end by
 * setting the counters and each record's progress together. Rule characters go through the same
 * code page 932 conversion as the space that arranging inserts, because list lookup compares
 * strings exactly.
 */
#include "pmx47/graphics/TextLayout.h"

#include <algorithm>
#include <string>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"

namespace {

// The message window's rule characters.
constexpr const char* kIndentCharacters[] = {"「", "『", "（", "【", "’", "”", "　"};
constexpr const char* kLineStartCharacters[] = {"」", "』", "）", "】", "。", "、",
                                                "，", "！", "？", "’",  "”",  "　"};

template <size_t N>
std::vector<Hyphnation> RuleList(const char* const (&characters)[N]) {
  std::vector<Hyphnation> list(N);
  for (size_t i = 0; i < N; ++i) {
    list[i].SetCharacter(os::Utf8ToCp932Lossy(characters[i]), /*doubleByte=*/true);
  }
  return list;
}

}  // namespace

// Assigning a fresh layout overwrites every member, so whatever must survive is set aside first
// and put back afterwards. A new setting that should outlive a reset needs both halves.
void TextLayout::Reset() {
  const bool keptGradient[2] = {gradientOverride, gradientValue};
  const bool keptOutline[2] = {outlineOverride, outlineValue};
  std::vector<Hyphnation> keptIndent = std::move(indentList);
  std::vector<Hyphnation> keptLineStart = std::move(lineStartList);
  *this = TextLayout();
  indentList = std::move(keptIndent);
  lineStartList = std::move(keptLineStart);
  gradientOverride = keptGradient[0];
  gradientValue = keptGradient[1];
  outlineOverride = keptOutline[0];
  outlineValue = keptOutline[1];
}

void TextLayout::AddRecord(FontOperator record) {
  record.progress = 0.0f;
  record.slowProgress = 0.0f;
  record.textColor.a = 0.0f;
  record.edgeColor.a = 0.0f;
  records.push_back(std::move(record));
}

// The converted lists are built on the first call and copied on each call, replacing whatever the
// layout's lists held.
void TextLayout::SetStandardRuleLists() {
  static const std::vector<Hyphnation> indent = RuleList(kIndentCharacters);
  static const std::vector<Hyphnation> lineStart = RuleList(kLineStartCharacters);
  indentList = indent;
  lineStartList = lineStart;
}

bool TextLayout::InRuleList(const std::vector<Hyphnation>& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(),
                     [&](const Hyphnation& rule) { return rule.character() == text; });
}

void TextLayout::ResetReveal() {
  shownCount = drawnIndex = firstCompleted = lastCompleted = 0;
  for (FontOperator& record : records) {
    record.progress = record.slowProgress = 0.0f;
    record.textColor.a = record.edgeColor.a = 0.0f;
  }
}

void TextLayout::RevealAll() {
  shownCount = static_cast<int32_t>(records.size());
  // Progress set straight to 1 is never seen completing by Animate, so the end of the completed
  // range is moved here for the newly-complete mode.
  lastCompleted = shownCount;
  for (FontOperator& record : records) record.progress = record.slowProgress = 1.0f;
}

bool TextLayout::IsRevealComplete() const {
  if (records.empty()) return true;
  // The exact comparison can succeed because Step lands on exactly 1.
  return drawnIndex >= static_cast<int32_t>(records.size()) && records.back().textColor.a == 1.0f;
}
