#include "engine/commands/ButtonObject.h"

#include <algorithm>

#include "engine/commands/SpriteObject.h"
#include "pmx47/graphics/Animation.h"
#include "pmx47/sound/Sound.h"

namespace {

// Draw flags of the sprite: the given frame without its offset, or the picture as a whole.
constexpr uint32_t kDrawFrame = 2;
constexpr uint32_t kDrawWhole = 1;

const std::vector<int32_t> kNoEvents;

bool Contains(const std::vector<int32_t>& events, int32_t code) {
  return std::find(events.begin(), events.end(), code) != events.end();
}

}  // namespace

ButtonObject::ButtonObject() {
  for (auto& set : keys) set.fill(kNoKey);
  Reset();
}

void ButtonObject::Reset() {
  buttons.clear();
  focus = -1;
  previousFocus = -1;
  previousMouse = Point(-1, -1);
  enabled = true;
  Changed();
  readStamp = 0;
}

void ButtonObject::ResetInput() {
  mouse = Point(0xFFFF, 0xFFFF);
  previousFocus = -1;
  keyboardMode = false;
  Changed();
  readStamp = 0;
}

void ButtonObject::SetFocus(int32_t index, Point currentMouse) {
  if (index < 0 || index >= static_cast<int32_t>(buttons.size())) return;
  focus = index;
  keyboardMode = true;
  previousMouse = currentMouse;
}

// ---- Frames and drawing ---------------------------------------------------------------------

int32_t ButtonObject::IdleFrame(int32_t frames) {
  return frames > 0 ? 0 : -1;
}

int32_t ButtonObject::HoverFrame(int32_t frames) {
  return frames > 1 ? 1 : 0;
}

int32_t ButtonObject::PressedFrame(int32_t frames) {
  if (frames == 0) return 0;
  return frames <= 2 ? 1 : 2;
}

int32_t ButtonObject::Shown(const ButtonRecord& button, int32_t frame) {
  if (button.fixedFrame != -1 && (button.fixed || frame == 0)) return button.fixedFrame;
  return frame;
}

Rect ButtonObject::SpriteRect(const ButtonRecord& button) {
  int32_t x = button.x;
  int32_t y = button.y;
  int32_t width = button.width;
  int32_t height = button.height;
  SpriteObject* sprite = button.sprite.Get();
  if (button.frameCount > 0) {
    Animation* animation = sprite != nullptr ? &sprite->GetAnimation() : nullptr;
    if (width == -1) width = animation != nullptr ? animation->frameWidth.value : 0;
    if (height == -1) height = animation != nullptr ? animation->frameHeight.value : 0;
    // The offset of frame 0, when the picture still has frames.
    const bool offset = animation != nullptr && !animation->frames.empty();
    if (x == kUseFrameOffset) x = offset ? animation->frames[0].info.destination.left : 0;
    if (y == kUseFrameOffset) y = offset ? animation->frames[0].info.destination.top : 0;
  } else {
    if (width == -1) width = sprite != nullptr ? sprite->GetTextureWidth() : 0;
    if (height == -1) height = sprite != nullptr ? sprite->GetTextureHeight() : 0;
  }
  return Rect(x, y, x + width, y + height);
}

// Inline: a button in a state without a frame (or without a sprite) costs a poll nothing more.
inline void ButtonObject::Draw(const ButtonRecord& button, int32_t frame) const {
  if (frame < 0) return;
  SpriteObject* sprite = button.sprite.Get();
  if (sprite != nullptr) DrawSprite(button, *sprite, frame);
}

void ButtonObject::DrawSprite(const ButtonRecord& button, SpriteObject& sprite, int32_t frame) {
  const Rect rect = ButtonRect(button);
  sprite.SetPosition(rect.left, rect.top);
  if (button.frameCount > 0) {
    (void)sprite.Draw(frame, kDrawFrame);
  } else {
    (void)sprite.Draw(0, kDrawWhole);
  }
}

void ButtonObject::Play(const ElementRef<Sound>& sound) {
  if (Sound* s = sound.Get()) (void)s->Play(false);
}

void ButtonObject::DrawIdle() {
  for (const ButtonRecord& button : buttons) {
    if (button.enable) Draw(button, Shown(button, IdleFrame(button.frameCount)));
  }
}

// ---- Poll -----------------------------------------------------------------------------------

// Inline into Poll: the mouse's step is nearly every poll's whole work.
inline int32_t ButtonObject::MouseStep() {
  int32_t result = -1;
  bool hit = false;
  // Buttons under the cursor: with two, the one that does not keep the focus plays its sound
  // again at every poll.
  int32_t hits = 0;
  focus = -1;
  int32_t index = 0;
  for (ButtonRecord& button : buttons) {
    const int32_t i = index++;
    button.shownEnable = button.enable;
    button.shownFrame = -1;
    if (!button.enable) continue;
    int32_t frame = IdleFrame(button.frameCount);
    button.shownFromSprite = FromSprite(button);
    button.shownRect = ButtonRect(button);
    if (!button.shownRect.ContainsPoint(mouse)) {
      button.pressed = false;
    } else if (clicked) {
      ++hits;
      hit = true;
      focus = i;
      frame = PressedFrame(button.frameCount);
      button.pressed = true;
    } else {
      ++hits;
      hit = true;
      focus = i;
      frame = HoverFrame(button.frameCount);
      if (button.pressed) {
        // The click is reported on the poll after the release, with the mouse still on it.
        button.pressed = false;
        result = i;
        Play(button.clickSound);
      } else if (previousFocus != i) {
        Play(button.onSound);
      }
    }
    button.shownFrame = Shown(button, frame);
    Draw(button, button.shownFrame);
  }
  if (!hit && clicked) result = kClickedOutside;
  previousFocus = focus;
  // A click leaves a button pressed (reported at the next poll) or was outside: not settled.
  settled = !clicked && hits <= 1;
  return result;
}

// Inline into PollAgain. The buttons' own fields change through the set's statements, which
// unsettle it.
inline bool ButtonObject::StandsAsShown() const {
  for (const ButtonRecord& button : buttons) {
    if (button.enable != button.shownEnable) return false;
    if (button.enable && button.shownFromSprite && SpriteRect(button) != button.shownRect)
      return false;
  }
  return true;
}

int32_t ButtonObject::PollAgain() {
  if (!settled || !StandsAsShown()) return Poll(kNoEvents, mouse);
  for (const ButtonRecord& button : buttons) Draw(button, button.shownFrame);
  return -1;
}

int32_t ButtonObject::Poll(const std::vector<int32_t>& events, Point mousePosition) {
  settled = false;
  if (!enabled) {
    DrawIdle();
    return -1;
  }
  mouse = mousePosition;
  // Nearly every poll finds no event: nothing is looked for then.
  clicked = false;
  keyPressed.fill(false);
  if (!events.empty()) TakeEvents(events);
  int32_t result = -1;
  if (keyboardMode) {
    result = KeyboardStep();
    // Moving the mouse without choosing hands the focus back to the mouse.
    if (result == -1 && mouse != previousMouse) keyboardMode = false;
  } else {
    result = MouseStep();
  }
  previousMouse = mouse;
  return result;
}

void ButtonObject::TakeEvents(const std::vector<int32_t>& events) {
  clicked = Contains(events, 1);
  for (size_t set = 0; set < kKeySetCount; ++set) {
    keyPressed[set] = std::any_of(keys[set].begin(), keys[set].end(),
                                  [&](int32_t code) { return Contains(events, code); });
    if (keyPressed[set]) keyboardMode = true;
  }
}

bool ButtonObject::Usable(int32_t index) const {
  const ButtonRecord& button = buttons[static_cast<size_t>(index)];
  return button.enable && button.selectable;
}

int32_t ButtonObject::Step(int32_t from, int32_t direction, bool stepFirst) const {
  const auto n = static_cast<int32_t>(buttons.size());
  int32_t index = from;
  // At most one round: with no usable button the focus stays where it was.
  for (int32_t tried = 0; tried <= n; ++tried) {
    if (stepFirst || tried > 0) index = (index + direction + n) % n;
    if (Usable(index)) return index;
  }
  return from;
}

int32_t ButtonObject::KeyboardStep() {
  const auto n = static_cast<int32_t>(buttons.size());
  int32_t result = -1;
  if (n > 0 && (keyPressed[kNext] || keyPressed[kPrevious])) {
    const int32_t start = std::clamp(previousFocus, 0, n - 1);
    const int32_t found = keyPressed[kNext] ? Step(start, 1, previousFocus != -1)
                                            : Step(start, -1, /*stepFirst=*/true);
    if (Usable(found)) {
      focus = found;
      Play(buttons[static_cast<size_t>(focus)].onSound);
    }
  } else if (keyPressed[kDecide]) {
    focus = previousFocus;
    if (focus >= 0 && focus < n) {
      result = focus;
      Play(buttons[static_cast<size_t>(focus)].clickSound);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const ButtonRecord& button = buttons[static_cast<size_t>(i)];
    if (!button.enable) continue;
    int32_t frame = HoverFrame(button.frameCount);
    if (i != focus) {
      frame = IdleFrame(button.frameCount);
    } else if (i == result) {
      frame = PressedFrame(button.frameCount);
    }
    Draw(button, Shown(button, frame));
  }
  previousFocus = focus;
  return result;
}
