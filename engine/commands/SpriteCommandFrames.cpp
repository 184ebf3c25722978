// Animation frame queries and number drawing of the sprite command.
#include <cstdio>

#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteMessages.h"
#include "engine/commands/SpriteObject.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/graphics/Animation.h"
#include "pmx47/graphics/DGraphics.h"

namespace {

// Widest printed int32 ("-2147483648"): a longer digit count only adds padding, so counts are
// held to this.
constexpr int32_t kMaxDigits = 11;
constexpr int32_t kMinusFrame = 10;

bool ContinueOrExit(SpriteMessage message) {
  if (!ReportRuntimeErrorText(SpriteText(message))) FatalExit();
  return true;
}

}  // namespace

bool SpriteCommand::FrameArg(size_t i, int32_t* frame) {
  *frame = GetIntArgInRange(i, currentAnimation->FrameCount(), 0);
  return true;
}

bool SpriteCommand::DispatchFrames(int32_t opcode) {
  switch (opcode) {
    case 0x108:
    case 0x109:
    case 0x10A:
    case 0x10B:
    case 0x10C:
    case 0x10D:
    case 0x10E:
    case 0x10F:
    case 0x110:
    case 0x111:
    case 0x112:
    case 0x113:
    case 0x11A:
    case 0x13E:
    case 0x13F:
    case 0x140:
    case 0x141:
    case 0x142:
    case 0x103:
      break;
    default:
      return false;
  }
  if (!currentSprite->CheckAnimation()) return true;
  Animation& anim = *currentAnimation;
  StateRecord& results = Runtime().stateStack.current;
  int32_t frame = 0;
  auto entry = [&](size_t i) -> const AnimeFrameEntry& {
    (void)FrameArg(i, &frame);
    return anim.frames[static_cast<size_t>(frame)];
  };
  switch (opcode) {
    case 0x108:
      results.resultInt = anim.currentFrame.Get();
      break;
    case 0x109: {
      const AnimeFrameEntry& e = entry(1);
      SetIntArg(2, e.info.x);
      SetIntArg(3, e.info.y);
      break;
    }
    case 0x13E: {
      const AnimeFrameEntry& e = entry(1);
      SetPointArg(2, Point(e.info.x, e.info.y));
      break;
    }
    case 0x10A:
      GetFrameRect();
      break;
    case 0x10B:
      SetIntArg(1, anim.rangeStart.value);
      SetIntArg(2, anim.rangeEnd.value);
      break;
    case 0x13F:
      SetPointArg(1, Point(anim.rangeStart.value, anim.rangeEnd.value));
      break;
    case 0x10C:
      SetIntArg(1, anim.frameWidth.Get());
      SetIntArg(2, anim.frameHeight.Get());
      break;
    case 0x140:
      SetPointArg(1, Point(anim.frameWidth.Get(), anim.frameHeight.Get()));
      break;
    case 0x10D: {
      const AnimeFrameEntry& e = entry(1);
      SetIntArg(2, e.frame.sourceX);
      SetIntArg(3, e.frame.sourceY);
      break;
    }
    case 0x141: {
      const AnimeFrameEntry& e = entry(1);
      SetPointArg(2, Point(e.frame.sourceX, e.frame.sourceY));
      break;
    }
    case 0x10E:
      SetRectArg(2, entry(1).info.source);
      break;
    case 0x10F:
      results.resultInt = anim.FrameCount();
      break;
    case 0x110:
      results.resultStatus = entry(1).frame.flag != 0;
      break;
    case 0x111:
      results.resultFloat = entry(1).frame.real;
      break;
    case 0x112:
      results.resultInt = entry(1).frame.integer;
      break;
    case 0x113: {
      const AnimeFrame& f = entry(1).frame;
      size_t length = 0;
      while (length < sizeof(f.text) && f.text[length] != '\0') ++length;
      results.resultString.assign(f.text, length);
      break;
    }
    case 0x11A: {
      const int32_t first = GetIntArgInRange(1, anim.FrameCount(), 0);
      const int32_t last = GetIntArgInRange(2, anim.FrameCount(), 0);
      (void)anim.rangeStart.Assign(first);
      (void)anim.rangeEnd.Assign(last);
      break;
    }
    case 0x142: {
      const Point* p = GetPointArg(1);
      if (p == nullptr) break;
      // Out-of-range ends are refused by the range values alone (a debug-output line).
      (void)anim.rangeStart.Assign(p->x);
      (void)anim.rangeEnd.Assign(p->y);
      break;
    }
    case 0x103:
      DrawNumber();
      break;
  }
  return true;
}

void SpriteCommand::GetFrameRect() {
  Animation& anim = *currentAnimation;
  if (ArgumentCount() == 2) {
    RectList* list = GetRectListArg(1);
    if (list == nullptr) return;
    for (const AnimeFrameEntry& e : anim.frames) {
      const Rect& r = e.info.destination;
      (void)list->Add(r.left, r.top, r.right, r.bottom);
    }
    return;
  }
  int32_t frame = 0;
  (void)FrameArg(1, &frame);
  const Rect& r = anim.frames[static_cast<size_t>(frame)].info.destination;
  if (ArgumentCount() == 3) {
    SetRectArg(2, r);
  } else if (ArgumentCount() == 6) {
    SetRectArgs(2, r);
  }
}

void SpriteCommand::DrawNumber() {
  const bool merge = GetBoolArg(1);
  const bool zeroPadding = GetBoolArg(2);
  const int32_t digits = std::clamp(GetIntArg(3), 0, kMaxDigits);
  const int32_t number = GetIntArg(4);
  int32_t x = GetIntArg(5);
  int32_t y = GetIntArg(6);
  int32_t stepX = GetIntArg(7);
  const int32_t stepY = GetIntArg(8);
  const int32_t frames = currentAnimation->FrameCount();
  if (!merge) {
    if (number >= frames && ContinueOrExit(SpriteMessage::FrameTooLarge)) return;
    if (number < 0 && ContinueOrExit(SpriteMessage::MinusNotMerged)) return;
    DrawDigit(number, x, y);
    return;
  }
  if (number < 0 && frames <= kMinusFrame && ContinueOrExit(SpriteMessage::MinusMissing)) return;
  if (stepX == 0 && stepY == 0) stepX = currentAnimation->frameWidth.Get();
  char text[32];
  if (digits == 0) {
    std::snprintf(text, sizeof(text), "%d", number);
  } else {
    std::snprintf(text, sizeof(text), zeroPadding ? "%0*d" : "%*d", digits, number);
  }
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c != ' ') DrawDigit(*c == '-' ? kMinusFrame : *c - '0', x, y);
    x += stepX;
    y += stepY;
  }
}

void SpriteCommand::DrawDigit(int32_t frame, int32_t x, int32_t y) {
  // Neither "keep" nor "advance": the frame is selected, no offset added.
  constexpr uint32_t kSelectFrame = 2;
  currentSprite->SetPosition(x, y);
  (void)currentSprite->Draw(frame, kSelectFrame);
}
