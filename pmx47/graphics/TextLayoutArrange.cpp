// The arranging passes of TextLayout: line breaking, positions, ruby and glyph preparation.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "platform/os/CodePage.h"
#include "pmx47/base/TextUtil.h"
#include "pmx47/graphics/BaseSpriteFont.h"
#include "pmx47/graphics/TextLayout.h"

namespace {

constexpr float kFar = std::numeric_limits<float>::max();

int32_t HeightOf(const FontOperator& record) {
  return record.font != nullptr ? record.font->GetHeight() : 0;
}

const std::string& FullWidthSpace() {
  static const std::string space = os::Utf8ToCp932Lossy("　");
  return space;
}

}  // namespace

void TextLayout::Arrange() {
  Wrap();
  Position();
  PositionRuby();
  PrepareGlyphs();
}

void TextLayout::Wrap() {
  DropInsertedRecords();
  if (wrapByColumns) WrapByColumns();
  if (wrapByWidth) WrapByWidth();
  if (!wrapByColumns && !wrapByWidth) NumberLinesByLineFeeds();
}

namespace {

// A record that may be an indent that lost its mark: a full-width space without a wait, not the
// first record (the first line is never indented) nor right after an indent (an indent is
// followed by the character it stands before), before an ordinary record.
bool MayBeLostIndent(const std::vector<FontOperator>& text, size_t i) {
  return i > 0 && i + 1 < text.size() && !text[i].inserted && !text[i - 1].inserted &&
         !text[i].IsRuby() && !text[i + 1].IsRuby() && text[i].wait == 0 &&
         text[i].text == FullWidthSpace();
}

// Whether arranging put an inserted record right before the record that is the `kept`-th one
// (counted from 0) of those it did not insert.
bool IndentedBefore(const std::vector<FontOperator>& arranged, size_t kept) {
  for (size_t i = 0; i < arranged.size(); ++i) {
    if (arranged[i].inserted) continue;
    if (kept-- == 0) return i > 0 && arranged[i - 1].inserted;
  }
  return false;
}

}  // namespace

void TextLayout::MarkInsertedIndents(std::vector<FontOperator>& text, BaseSpriteFont* font) const {
  if (!indentContinuations || (!wrapByColumns && !wrapByWidth)) return;
  std::optional<TextLayout> scratch;  // these settings, made for the first candidate
  // Decided from the first on: each decision moves the lines after it.
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!MayBeLostIndent(text, i)) {
      kept += text[i].inserted ? 0 : 1;
      continue;
    }
    text[i].inserted = true;
    if (!scratch) scratch.emplace(*this);
    scratch->records = text;
    for (FontOperator& record : scratch->records) {
      if (record.font == nullptr) record.font = font;
    }
    scratch->Wrap();
    if (!IndentedBefore(scratch->records, kept)) {
      text[i].inserted = false;
      ++kept;
    }
  }
}

void TextLayout::DropInsertedRecords() {
  records.erase(std::remove_if(records.begin(), records.end(),
                               [](const FontOperator& r) { return r.inserted; }),
                records.end());
}

size_t TextLayout::IndentIfDue(size_t i, int32_t line, bool& indent) {
  if (!indentContinuations) return i;
  if (indent) {
    FontOperator space = records[i];
    space.SetText(FullWidthSpace(), /*doubleByte=*/true, /*waitMs=*/0);
    space.line = line;
    space.inserted = true;
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(i), std::move(space));
    ++i;
  }
  if (i == 0 && InRuleList(indentList, records[i].text)) indent = true;
  return i;
}

bool TextLayout::BreaksBefore(int64_t position, int64_t limit, const FontOperator& record) const {
  // A character of the line-start list stays at the end of the full line.
  return position >= limit && !(lineStartRule && InRuleList(lineStartList, record.text));
}

void TextLayout::WrapByColumns() {
  DropInsertedRecords();
  int32_t line = 0;
  int64_t column = 0;
  bool indent = false;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].IsRuby()) continue;
    if (BreaksBefore(column, columnLimit, records[i])) {
      ++line;
      column = 0;
    }
    if (column == 0) i = IndentIfDue(i, line, indent);
    FontOperator& record = records[i];
    if (IsDoubleByteAt(record.text, 0)) {
      column += 2;
    } else if (record.IsLineFeed()) {
      if (!ignoreLineFeeds) {
        ++line;
        column = 0;
      }
    } else if (record.IsTab()) {
      column += tabWidth;
    } else {
      column += 1;
    }
    record.line = line;
  }
}

void TextLayout::WrapByWidth() {
  DropInsertedRecords();
  int32_t line = 0;
  int64_t position = 0;
  // A whole cell and half a cell; carried over to records without a font.
  int64_t full = 0, half = 0;
  bool indent = false;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].IsRuby()) continue;
    if (records[i].font != nullptr) {
      const int32_t height = HeightOf(records[i]);
      const float extra = vertical ? spacing.y : spacing.x;
      full = static_cast<int64_t>(static_cast<float>(height) + extra);
      half = static_cast<int64_t>(static_cast<float>(height / 2) + extra);
    }
    if (BreaksBefore(position, widthLimit, records[i])) {
      ++line;
      position = 0;
    }
    if (position == 0) i = IndentIfDue(i, line, indent);
    FontOperator& record = records[i];
    if (record.IsLineFeed() && !ignoreLineFeeds) {
      ++line;
      position = 0;
    }
    // A line feed and a tab count half a cell (a tab two cells more) though they are not drawn.
    // A drawn character counts the cell that positioning gives it, one-byte characters too:
    // counted at half a cell they would run past the width.
    if (record.IsLineFeed() || record.IsTab()) {
      position += (record.IsTab() ? 2 * full : 0) + half;
    } else {
      position += full;
    }
    record.line = line;
  }
}

void TextLayout::NumberLinesByLineFeeds() {
  int32_t count = 0;
  for (FontOperator& record : records) {
    if (record.IsRuby()) continue;
    if (record.IsLineFeed() && !ignoreLineFeeds) ++count;
    record.line = count;
  }
}

namespace {

// The tallest character of each line.
std::map<int32_t, int32_t> TallestByLine(const std::vector<FontOperator>& records) {
  std::map<int32_t, int32_t> tallest;
  for (const FontOperator& record : records) {
    if (record.IsRuby()) continue;
    int32_t& height = tallest[record.line];
    height = std::max(height, HeightOf(record));
  }
  return tallest;
}

bool TakesNoPlace(const FontOperator& record) {
  return record.IsRuby() || record.IsLineFeed() || record.IsTab();
}

// The room the line of records[from] takes from that record on: each character adds the
// tallest height seen so far, starting from `size`.
int64_t LineLength(const std::vector<FontOperator>& records, size_t from, int32_t size) {
  const int32_t line = records[from].line;
  int64_t length = 0;
  int32_t running = size;
  for (size_t k = from; k < records.size(); ++k) {
    if (TakesNoPlace(records[k])) continue;
    if (records[k].line != line) break;
    running = std::max(running, HeightOf(records[k]));
    length += running;
  }
  return length;
}

}  // namespace

void TextLayout::Position() {
  const std::map<int32_t, int32_t> tallestByLine = TallestByLine(records);
  float x = origin.x, y = origin.y;
  int32_t size = 0, tallest = 0, previousLine = 0;
  bool firstLine = true;
  for (size_t i = 0; i < records.size(); ++i) {
    FontOperator& record = records[i];
    if (TakesNoPlace(record)) continue;
    if (record.font != nullptr) size = record.font->GetHeight();
    if (firstLine || record.line != previousLine) {
      const int32_t previousTallest = firstLine ? 0 : tallest;
      tallest = tallestByLine.at(record.line);
      const float half = centerLines ? static_cast<float>(LineLength(records, i, size)) / 2 : 0;
      if (vertical) {
        const float step = static_cast<float>(previousTallest) + spacing.x;
        if (!firstLine) x = linesLeftward ? x - step : x + step;
        y = origin.y - half;
      } else {
        x = origin.x - half;
        if (!firstLine) y += static_cast<float>(previousTallest) + spacing.y;
      }
      previousLine = record.line;
      firstLine = false;
    }
    const float room = static_cast<float>(tallest - size);
    record.position.Set(x, y);
    record.centre.Set(static_cast<float>(size) / 2, static_cast<float>(size) / 2);
    if (centerInCell) {
      record.position.Set(x + room / 2, y + room / 2);
    } else {
      if (alignRight) record.position.x += room;
      if (alignBottom) record.position.y += room;
    }
    const float advance = static_cast<float>(fixedPitch ? tallest : size);
    if (vertical) {
      y += advance + spacing.y;
    } else {
      x += advance + spacing.x;
    }
  }
}

void TextLayout::PositionRuby() {
  const float lineStart = records.empty() ? origin.x : records.front().position.x;
  for (size_t run = 0; run < records.size();) {
    if (!records[run].IsRuby()) {
      ++run;
      continue;
    }
    size_t end = run;
    while (end < records.size() && records[end].IsRuby()) ++end;
    // The base: the ordinary characters just before the run, as many as the first ruby record
    // asks for and the text holds.
    const size_t wanted = static_cast<size_t>(std::max(records[run].rubyBaseCount, 0));
    size_t first = run;
    for (size_t n = 0; first > 0 && n < wanted; --first) {
      if (!records[first - 1].IsRuby()) ++n;
    }
    float start = origin.x, finish = origin.x, top = origin.y;
    float nextY = kFar, wrapX = kFar;
    if (first < run) {
      start = records[first].position.x;
      finish = start;
      top = kFar;
      for (size_t k = first; k < run; ++k) {
        if (records[k].IsRuby()) continue;
        finish += static_cast<float>(HeightOf(records[k])) + spacing.x;
        top = std::min(top, records[k].position.y);
      }
      for (size_t k = first + 1; k < run; ++k) {
        if (records[k].IsRuby() || records[k].line != records[first].line + 1) continue;
        nextY = records[k].position.y;
        wrapX = records[k - 1].position.x + static_cast<float>(HeightOf(records[k - 1]));
        break;
      }
    }
    const int32_t h = HeightOf(records[run]);
    const int32_t count = static_cast<int32_t>(end - run);
    float x = finish - (finish - start) / 2 - static_cast<float>(count * h / 2);
    float y = top - static_cast<float>(h);
    nextY -= static_cast<float>(h);
    for (size_t k = run; k < end; ++k) {
      records[k].position.Set(std::floor(x), y);
      x += static_cast<float>(h);
      if (x >= wrapX) {
        x = lineStart;
        y = nextY;
      }
    }
    run = end;
  }
}

void TextLayout::PrepareGlyphs() {
  BaseSpriteFont* font = nullptr;
  for (const FontOperator& record : records) {
    if (record.font != nullptr) font = record.font;
    if (font == nullptr) continue;
    (void)font->PrepareString(record.text, alternateOverride ? alternateValue : record.alternate);
  }
}
