#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/FontOperator.h"
#include "pmx47/graphics/Hyphnation.h"

// Message text laid out and revealed. The caller turns a text into one FontOperator a
// character (each with its font, colours and effects), adds them, sets the settings below and
// calls Arrange once; then Draw every frame draws the characters, bringing one more into view
// whenever its delay has passed while those already shown fade, turn, zoom or slide into place.
//
// Arranging breaks the characters into lines (by a column count or a pixel width, keeping the
// closing characters of the line-start list at the end of a full line, and indenting the
// continuation lines of a text that opens with a character of the indent list), gives every
// character its cell (horizontal or vertical writing, lines to the right or left, centred
// lines, alignment in the line's tallest cell), places ruby above the characters it reads, and
// has the fonts prepare their glyphs. Times are engine ticks (os::TickCount), compared by
// unsigned difference. Script thread only; Draw inside the device's scene in Direct3D mode.
class TextLayout {
 public:
  // Empty, every setting at its default (what Reset gives), both rule lists empty.
  TextLayout() = default;

  // Empties the records, clears the reveal state and returns every setting to its default; the
  // rule lists and the gradient and outline overrides keep their values.
  void Reset();
  // Appends the record with its progress and both colour alphas cleared to 0.
  void AddRecord(FontOperator record);
  void ClearRecords() { records.clear(); }
  // Fills both rule lists with the message window's characters: the opening brackets and
  // quotes and the full-width space in the indent list, the closing brackets, the full stop,
  // comma, exclamation and question marks, the closing quotes and the full-width space in the
  // line-start list.
  void SetStandardRuleLists();

  // Line breaking, positions, ruby and glyph preparation; see the class comment.
  void Arrange();
  // Gives the indents that arranging inserted back their mark in records that lost it (read back
  // from a file that does not keep it), so that arranging them again does not indent twice: each
  // full-width space without a wait found where wrapping the records with this layout's settings
  // inserts an indent. Records without a font are measured with `font`.
  void MarkInsertedIndents(std::vector<FontOperator>& text, BaseSpriteFont* font) const;

  // One frame: steps the reveal animation, draws every record that has come into view, and
  // admits at most one more character (a run of ruby comes all at once, after its base). True
  // when every draw call succeeded.
  bool Draw();
  // Nothing shown: counters and every record's progress and colour alphas back to 0.
  void ResetReveal();
  // Everything shown and complete; the colours follow at the next Draw.
  void RevealAll();
  // True without records, or when the last Draw reached every record and the last one is
  // fully opaque.
  bool IsRevealComplete() const;
  // The next Draw in the newly-complete mode draws every character completed so far once more.
  void ClearRevealStart() { firstCompleted = 0; }

  // True when the text is one of the list's characters.
  static bool InRuleList(const std::vector<Hyphnation>& list, std::string_view text);

  std::vector<FontOperator> records;

  // Layout settings.
  FloatPair origin;   // where the first line starts
  FloatPair spacing;  // x: after each character of a horizontal line and between vertical
                      // lines; y: after each character of a vertical line and between
                      // horizontal lines
  bool vertical = false;
  bool linesLeftward = false;  // vertical writing: each new line left of the previous one
  bool centerLines = false;    // lines centred on the origin
  bool centerInCell = false;   // characters centred in their line's tallest cell
  bool alignBottom = false;    // else moved to the bottom (or right) of the tallest cell
  bool alignRight = false;
  bool fixedPitch = false;  // advance by the line's tallest character
  bool indentContinuations = false;
  bool lineStartRule = false;
  bool ignoreLineFeeds = false;
  bool wrapByWidth = false;
  int32_t widthLimit = 0;
  bool wrapByColumns = false;
  int32_t columnLimit = 0;
  int32_t tabWidth = 4;
  std::vector<Hyphnation> indentList;
  std::vector<Hyphnation> lineStartList;

  // Reveal settings.
  bool reveal = false;  // off: everything is drawn at once
  bool fade = false;    // text alpha follows progress, edge alpha the slow progress
  bool turn = false;
  float turnAngle = 0.0f;  // degrees a character starts turned back by
  bool zoom = false;
  float zoomAmount = 0.0f;  // a character starts at scale 1 + amount
  bool slide = false;
  FloatPair slideOffset;  // a character starts displaced by this
  bool drawAppearingOnly = false;
  bool drawCompleteOnly = false;
  bool drawNewlyCompleteOnly = false;
  bool noDrawing = false;  // animate and count, draw nothing, switch no fonts
  uint32_t characterDelay = 0;
  uint32_t tickInterval = 0;
  bool hold = false;  // no animation steps and no new characters
  // With reveal off: the alphas the colours are given before drawing.
  bool textAlphaOverride = false;
  float textAlphaValue = 1.0f;
  bool edgeAlphaOverride = false;
  float edgeAlphaValue = 1.0f;
  // Flags imposed on every record while it is drawn (and, for the alternate flag, prepared).
  bool alternateOverride = false, alternateValue = false;
  bool shadowOverride = false, shadowValue = false;
  bool gradientOverride = false, gradientValue = false;
  bool outlineOverride = false, outlineValue = false;

  // Reveal state.
  bool tick = false;            // an animation step is due in this frame
  int32_t shownCount = 0;       // the first shownCount records have come into view
  int32_t drawnIndex = 0;       // records visited in the current Draw
  int32_t firstCompleted = -1;  // one-based range of records completed since last cleared
  int32_t lastCompleted = -1;
  uint32_t lastCharacterTime = 0;
  uint32_t lastTickTime = 0;

 private:
  // Arranging passes.
  void Wrap();  // the line-breaking passes, inserted indents dropped first
  void DropInsertedRecords();
  void WrapByColumns();
  void WrapByWidth();
  void NumberLinesByLineFeeds();
  void Position();
  void PositionRuby();
  void PrepareGlyphs();
  // Inserts the indent record before records[i] when due; returns the index of the record.
  size_t IndentIfDue(size_t i, int32_t line, bool& indent);
  // Whether the record at `position` of a line of `limit` starts the next line.
  bool BreaksBefore(int64_t position, int64_t limit, const FontOperator& record) const;

  // Reveal and drawing steps.
  void UpdateTick();
  void SwitchFont(const FontOperator& record, BaseSpriteFont*& current);
  bool Animate(FontOperator& record);
  bool DrawRecord(FontOperator& record);
  void AdmitNext();
};
