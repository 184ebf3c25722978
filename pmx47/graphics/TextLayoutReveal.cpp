// The per-frame reveal and drawing of TextLayout.
#include <algorithm>

#include "platform/os/Clock.h"
#include "pmx47/graphics/BaseSpriteFont.h"
#include "pmx47/graphics/TextLayout.h"

namespace {

constexpr float kProgressStep = 0.1f;
constexpr float kSlowProgressStep = 0.04f;

// One step towards 1. Ten steps of 0.1 (25 of 0.04) reach exactly 1 however the sum rounds.
float Step(float value, float step) {
  // With a step of 0.1 the threshold is 0.95: a sum near 0.9 is kept, one near 1.0 becomes exactly
  // 1, and a finished value stays there. Other code tests progress with == 1.0f and relies on
  // this.
  const float next = value + step;
  return next > 1.0f - step / 2 ? 1.0f : next;
}

// Puts the layout's overriding flags on a record for one draw and back afterwards.
class FlagOverride {
 public:
  FlagOverride(bool& flag, bool overridden, bool value) : flag_(flag), kept_(flag) {
    if (overridden) flag_ = value;
  }
  ~FlagOverride() { flag_ = kept_; }
  FlagOverride(const FlagOverride&) = delete;
  FlagOverride& operator=(const FlagOverride&) = delete;

 private:
  bool& flag_;
  bool kept_;
};

}  // namespace

bool TextLayout::Draw() {
  bool result = true;
  drawnIndex = 0;
  // In the newly-complete mode the range carries over between frames, since DrawRecord uses it to
  // remember what was already drawn.
  if (!drawNewlyCompleteOnly) firstCompleted = lastCompleted = -1;
  UpdateTick();
  BaseSpriteFont* current = nullptr;
  for (FontOperator& record : records) {
    SwitchFont(record, current);
    // Records come into view in order, so the first one not yet admitted ends the pass.
    if (!Animate(record)) break;
    // DrawRecord stands on the left of && so that one failed draw does not skip the records after
    // it.
    result = DrawRecord(record) && result;
  }
  if (current != nullptr) (void)current->End();
  // Admission follows the loop, so a new character is first animated and drawn in the next Draw.
  if (!hold) AdmitNext();
  return result;
}

void TextLayout::UpdateTick() {
  if (hold || !reveal) {
    tick = false;
    return;
  }
  const uint32_t now = os::TickCount();
  // A late frame still gives a single step, with no catching up. The unsigned difference survives
  // counter wrap: from 0xFFFFFFF0 to 0x10 is 32.
  tick = now - lastTickTime > tickInterval;
  if (tick) lastTickTime = now;
}

void TextLayout::SwitchFont(const FontOperator& record, BaseSpriteFont*& current) {
  // A record without a font leaves the current font begun, so neighbours sharing that font stay in
  // one Begin and End pair.
  if (noDrawing || record.font == nullptr || record.font == current) return;
  if (current != nullptr) (void)current->End();
  current = record.font;
  (void)current->Begin();
}

// A record without a font takes part in the reveal (it is admitted and completes like any
// other), but has nothing to turn, zoom or draw.
bool TextLayout::Animate(FontOperator& record) {
  BaseSpriteFont* font = record.font;
  if (font != nullptr) {
    // Records can share a font, so the turn and scale left by the previous record are cleared
    // first.
    font->SetRotation(0);
    font->SetScale(1, 1);
  }
  if (!reveal) {
    if (textAlphaOverride) record.textColor.a = textAlphaValue;
    if (edgeAlphaOverride) record.edgeColor.a = edgeAlphaValue;
    return true;
  }
  if (drawAppearingOnly && record.progress == 1.0f && record.slowProgress == 1.0f) return true;
  if (drawnIndex >= shownCount) return false;
  if (tick) {
    const bool wasComplete = record.progress == 1.0f;
    record.progress = Step(record.progress, kProgressStep);
    record.slowProgress = Step(record.slowProgress, kSlowProgressStep);
    if (!wasComplete && record.progress == 1.0f) {
      // The range is one-based while drawnIndex is still the zero-based index here, as DrawRecord
      // increments it later: the third record has 2 and stores 3.
      lastCompleted = drawnIndex + 1;
      if (firstCompleted == -1) firstCompleted = lastCompleted;
    }
  }
  record.textColor.a = fade ? record.progress : 1.0f;
  record.edgeColor.a = fade ? record.slowProgress : 1.0f;
  if (record.IsRuby() || font == nullptr) return true;
  // The effects shrink as progress grows: at progress 0.25, a turnAngle of 80 gives a rotation of
  // -60 degrees and a zoomAmount of 1 gives scale 1.75.
  const float remaining = 1.0f - record.progress;
  if (turn) {
    font->SetRotationCenter(record.centre.x, record.centre.y);
    font->SetRotation(-(turnAngle * remaining));
  }
  if (zoom) {
    font->SetScalingCenter(record.centre.x, record.centre.y);
    const float scale = 1.0f + zoomAmount * remaining;
    font->SetScale(scale, scale);
  }
  // Written even with slide off, so that an earlier displacement does not stay on the record.
  record.offset =
      slide ? FloatPair(slideOffset.x * remaining, slideOffset.y * remaining) : FloatPair();
  return true;
}

bool TextLayout::DrawRecord(FontOperator& record) {
  ++drawnIndex;
  if (noDrawing) return true;
  if (reveal && !record.IsRuby()) {
    if (drawAppearingOnly) {
      if (record.progress == 1.0f) return true;
    } else if (drawCompleteOnly) {
      if (record.progress < 1.0f) return true;
    } else if (drawNewlyCompleteOnly) {
      if (drawnIndex < firstCompleted || drawnIndex > lastCompleted) return true;
      // Moving the start past each record drawn makes it appear once: with range 3 to 5, drawing
      // 3, 4 and 5 leaves the start at 6, ready for the next completion.
      firstCompleted = drawnIndex + 1;
    }
  }
  // Line feeds and tabs have no place to be drawn at; a record without a font draws nothing.
  if (record.IsLineFeed() || record.IsTab() || record.font == nullptr) return true;
  // These guards must stay named locals: they hold the overrides until the draw has returned, then
  // restore the record's own flags.
  const FlagOverride alternate(record.alternate, alternateOverride, alternateValue);
  const FlagOverride shadow(record.shadow, shadowOverride, shadowValue);
  const FlagOverride outline(record.outline, outlineOverride, outlineValue);
  const FlagOverride gradient(record.gradient, gradientOverride, gradientValue);
  return record.Draw();
}

void TextLayout::AdmitNext() {
  const int32_t count = static_cast<int32_t>(records.size());
  if (!reveal || shownCount >= count) return;
  const uint32_t now = os::TickCount();
  if (records[static_cast<size_t>(shownCount)].IsRuby()) {
    while (shownCount < count && records[static_cast<size_t>(shownCount)].IsRuby()) ++shownCount;
    // The run ignores its own waits but restarts the delay, so the next ordinary character waits
    // from this moment.
    lastCharacterTime = now;
    return;
  }
  const uint32_t wait = records[static_cast<size_t>(shownCount)].wait;
  // A record's own wait replaces the common delay; zero means it has none.
  const uint32_t delay = wait != 0 ? wait : characterDelay;
  if (now - lastCharacterTime > delay) {
    lastCharacterTime = now;
    ++shownCount;
  }
}
