// Animation frame queries and number drawing of the sprite command.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteMessages.h"
#include "engine/commands/SpriteObject.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/graphics/Animation.h"
#include "pmx47/graphics/DGraphics.h"

namespace {

// The widest number drawn: a digit count beyond it is taken as this many places, so that a huge
// count costs neither memory nor time (4096 places of one pixel each are wider than any screen).
constexpr int32_t kMaxDigits = 4096;
// Number strips hold the digits 0 to 9 in frames 0 to 9, which puts the minus sign in the eleventh
// frame.
constexpr int32_t kMinusFrame = 10;

// Returns true whenever it returns, so a caller can join it to its test with && and leave the
// statement once the player continues.
bool ContinueOrExit(SpriteMessage message) {
  if (!ReportRuntimeErrorText(SpriteText(message))) FatalExit();
  return true;
}

StateRecord& Results() {
  return Runtime().stateStack.current;
}

// The values that a statement and its Point form both give.
Point FrameOffset(const AnimeFrameEntry& e) {
  return Point(e.info.x, e.info.y);
}
Point FrameSourcePos(const AnimeFrameEntry& e) {
  return Point(e.frame.sourceX, e.frame.sourceY);
}
Point FrameRange(const Animation& anim) {
  return Point(anim.rangeStart.value, anim.rangeEnd.value);
}
Point FrameSize(const Animation& anim) {
  return Point(anim.frameWidth.Get(), anim.frameHeight.Get());
}

}  // namespace

// The index is checked against the current frame count before the access. The result refers into
// the animation's own frame list, so use it before that list changes.
const AnimeFrameEntry& SpriteCommand::FrameEntry(const Animation& anim, size_t i) {
  return anim.frames[static_cast<size_t>(GetIntArgInRange(i, anim.FrameCount(), 0))];
}

void SpriteCommand::GetCurrentFrame(SpriteObject&, Animation& anim) {
  Results().resultInt = anim.currentFrame.Get();
}

void SpriteCommand::GetFrameOffset(SpriteObject&, Animation& anim) {
  SetPointArgs(2, FrameOffset(FrameEntry(anim, 1)));
}

void SpriteCommand::GetFrameOffsetPoint(SpriteObject&, Animation& anim) {
  SetPointArg(2, FrameOffset(FrameEntry(anim, 1)));
}

void SpriteCommand::GetFrameRange(SpriteObject&, Animation& anim) {
  SetPointArgs(1, FrameRange(anim));
}

void SpriteCommand::GetFrameRangePoint(SpriteObject&, Animation& anim) {
  SetPointArg(1, FrameRange(anim));
}

void SpriteCommand::GetFrameSize(SpriteObject&, Animation& anim) {
  SetPointArgs(1, FrameSize(anim));
}

void SpriteCommand::GetFrameSizePoint(SpriteObject&, Animation& anim) {
  SetPointArg(1, FrameSize(anim));
}

void SpriteCommand::GetFrameSourcePos(SpriteObject&, Animation& anim) {
  SetPointArgs(2, FrameSourcePos(FrameEntry(anim, 1)));
}

void SpriteCommand::GetFrameSourcePosPoint(SpriteObject&, Animation& anim) {
  SetPointArg(2, FrameSourcePos(FrameEntry(anim, 1)));
}

void SpriteCommand::GetFrameSourceRect(SpriteObject&, Animation& anim) {
  SetRectArg(2, FrameEntry(anim, 1).info.source);
}

void SpriteCommand::GetFrameCount(SpriteObject&, Animation& anim) {
  Results().resultInt = anim.FrameCount();
}

void SpriteCommand::GetFrameFlag(SpriteObject&, Animation& anim) {
  Results().resultStatus = FrameEntry(anim, 1).frame.flag != 0;
}

void SpriteCommand::GetFrameFloat(SpriteObject&, Animation& anim) {
  Results().resultFloat = FrameEntry(anim, 1).frame.real;
}

void SpriteCommand::GetFrameInt(SpriteObject&, Animation& anim) {
  Results().resultInt = FrameEntry(anim, 1).frame.integer;
}

void SpriteCommand::GetFrameString(SpriteObject&, Animation& anim) {
  const AnimeFrame& f = FrameEntry(anim, 1).frame;
  // The text may fill its array without a terminator, so the scan is bounded by the array size and
  // the string is assigned by length.
  size_t length = 0;
  while (length < sizeof(f.text) && f.text[length] != '\0') ++length;
  Results().resultString.assign(f.text, length);
}

void SpriteCommand::SetFrameRange(SpriteObject&, Animation& anim) {
  // Both ends are read and checked against the frame count before either is stored.
  const int32_t first = GetIntArgInRange(1, anim.FrameCount(), 0);
  const int32_t last = GetIntArgInRange(2, anim.FrameCount(), 0);
  (void)anim.rangeStart.Assign(first);
  (void)anim.rangeEnd.Assign(last);
}

void SpriteCommand::SetFrameRangePoint(SpriteObject&, Animation& anim) {
  const Point* p = GetPointArg(1);
  // Without a Point the current range stays as it was.
  if (p == nullptr) return;
  // Out-of-range ends are refused by the range values alone (a debug-output line).
  (void)anim.rangeStart.Assign(p->x);
  (void)anim.rangeEnd.Assign(p->y);
}

// The argument count selects the form: 2 adds the destination rectangles of all frames to a list,
// 3 writes one frame's rectangle to a Rect, and 6 writes its four sides to separate arguments.
// With another count the frame index is still checked, but nothing is written.
void SpriteCommand::GetFrameRect(SpriteObject&, Animation& anim) {
  if (ArgumentCount() == 2) {
    RectList* list = GetRectListArg(1);
    if (list == nullptr) return;
    // The list is not cleared here, so a script that reuses one has to empty it first.
    for (const AnimeFrameEntry& e : anim.frames) {
      const Rect& r = e.info.destination;
      (void)list->Add(r.left, r.top, r.right, r.bottom);
    }
    return;
  }
  const Rect& r = FrameEntry(anim, 1).info.destination;
  if (ArgumentCount() == 3) {
    SetRectArg(2, r);
  } else if (ArgumentCount() == 6) {
    SetRectArgs(2, r);
  }
}

// Without merge the number itself is a frame index and one frame is drawn. With merge it is
// written out as decimal text and each character is drawn from its own frame.
void SpriteCommand::DrawNumber(SpriteObject& sprite, Animation& anim) {
  const bool merge = GetBoolArg(1);
  const bool zeroPadding = GetBoolArg(2);
  // A negative count becomes 0, which means no padding.
  const int32_t digits = std::clamp(GetIntArg(3), 0, kMaxDigits);
  const int32_t number = GetIntArg(4);
  int32_t x = GetIntArg(5);
  int32_t y = GetIntArg(6);
  int32_t stepX = GetIntArg(7);
  const int32_t stepY = GetIntArg(8);
  const int32_t frames = anim.FrameCount();
  if (!merge) {
    if (number >= frames && ContinueOrExit(SpriteMessage::FrameTooLarge)) return;
    if (number < 0 && ContinueOrExit(SpriteMessage::MinusNotMerged)) return;
    DrawDigit(sprite, number, x, y);
    return;
  }
  // Frame 10 exists from eleven frames on, so a negative number needs more than kMinusFrame
  // frames. This is tested before anything is drawn, so no partial number appears.
  if (number < 0 && frames <= kMinusFrame && ContinueOrExit(SpriteMessage::MinusMissing)) return;
  // The frame width is the default only when both steps are 0; a vertical layout with stepX 0 and
  // a nonzero stepY keeps its column.
  if (stepX == 0 && stepY == 0) stepX = anim.frameWidth.Get();
  // Room for the places and the widest int32 ("-2147483648") with its terminator.
  std::vector<char> text(static_cast<size_t>(digits) + 12);
  if (digits == 0) {
    std::snprintf(text.data(), text.size(), "%d", number);
  } else {
    // The count is a minimum width that includes the sign: -42 with 5 places gives "-0042" with
    // zero padding and "  -42" without. A longer number is not cut, so 12345 with 3 places keeps
    // its five digits.
    std::snprintf(text.data(), text.size(), zeroPadding ? "%0*d" : "%*d", digits, number);
  }
  for (const char* c = text.data(); *c != '\0'; ++c) {
    // A blank draws nothing but still moves the position, which aligns the number to the right.
    // For "  -42" from x 100 with stepX 10 and stepY 0, the minus lands at 120, the 4 at 130 and
    // the 2 at 140.
    if (*c != ' ') DrawDigit(sprite, *c == '-' ? kMinusFrame : *c - '0', x, y);
    x += stepX;
    y += stepY;
  }
}

// Moves the sprite itself, so after DrawNumber it stays at the place of the last character drawn,
// not at its former position.
void SpriteCommand::DrawDigit(SpriteObject& sprite, int32_t frame, int32_t x, int32_t y) {
  // Neither "keep" nor "advance": the frame is selected, no offset added.
  constexpr uint32_t kSelectFrame = 2;
  sprite.SetPosition(x, y);
  (void)sprite.Draw(frame, kSelectFrame);
}
