#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/commands/ElementRef.h"
#include "engine/script/ScriptObject.h"
#include "pmx47/base/Point.h"
#include "pmx47/base/Rect.h"

class SpriteObject;
class Sound;

// One button of a button set.
struct ButtonRecord {
  bool selectable = true;  // the keyboard focus may stop here
  bool enable = true;      // drawn and reacting
  bool pressed = false;    // latched by a click on it, reported on the next poll
  bool fixed = false;      // always shows fixedFrame
  int32_t frameCount = 0;  // the sprite's frame count when the button was added
  int32_t x = 0;           // 0x10000 in a coordinate of an animated button: frame 0's offset
  int32_t y = 0;
  int32_t fixedFrame = -1;
  ElementRef<SpriteObject> sprite;
  int32_t width = -1;  // size override of the hit and draw rectangle; -1: from the picture
  int32_t height = -1;
  ElementRef<Sound> onSound;     // when the mouse or the focus reaches the button
  ElementRef<Sound> clickSound;  // when the button is chosen
  // What the last poll found, for a poll that repeats it (ButtonObject::settled): whether the
  // button was enabled, whether its rectangle came from its sprite's picture (which may change
  // without the set hearing of it), the rectangle it was hit in and the frame it showed (-1
  // none).
  bool shownEnable = false;
  bool shownFromSprite = false;
  int32_t shownFrame = -1;
  Rect shownRect;
};

// The element of the Button value type: an ordered set of sprite buttons. Once a frame the
// script polls it; the poll reads the mouse and the key and button releases that the main
// window's procedure queued, draws every button in its state and answers which was chosen.
// Keys can move a focus through the buttons and choose one. Script thread only.
class ButtonObject final : public ScriptObject {
 public:
  static constexpr int32_t kUseFrameOffset = 0x10000;
  static constexpr int32_t kNoKey = -255;
  // A click outside every enabled button.
  static constexpr int32_t kClickedOutside = -2;
  enum KeySet { kNext, kPrevious, kDecide, kKeySetCount };

  ButtonObject();

  // Removes every button and forgets the focus and the last mouse position; the object is
  // enabled again. The key sets stay.
  void Reset() override;

  // One frame: the chosen button's index, -1 for none, or kClickedOutside. `events` are the
  // releases queued since the last poll (mouse buttons 1, 2, 4; wheel -1, -2; key codes);
  // `mouse` is the cursor in the picture's pixels, (-1, -1) while the game window is not in
  // front.
  int32_t Poll(const std::vector<int32_t>& events, Point mouse);
  // Poll with the input of the last poll (no event, the cursor at `mouse`): while the set is
  // settled and its buttons stand as they were, the buttons are drawn as they were and nothing
  // else happens; otherwise a whole poll.
  int32_t PollAgain();
  // Every change of the set (its statements, Reset, ResetInput) unsettles it.
  void Changed() { settled = false; }

  // The rectangle a button is hit and drawn in.
  static Rect ButtonRect(const ButtonRecord& button) {
    if (FromSprite(button)) return SpriteRect(button);
    return Rect(button.x, button.y, button.x + button.width, button.y + button.height);
  }
  // Whether ButtonRect asks the sprite: a button given its size and place (a hit area) does not.
  static bool FromSprite(const ButtonRecord& button) {
    const bool placed =
        button.frameCount == 0 || (button.x != kUseFrameOffset && button.y != kUseFrameOffset);
    return button.width == -1 || button.height == -1 || !placed;
  }
  // Gives the focus to a button by keys (ignored outside 0 to n - 1).
  void SetFocus(int32_t index, Point mouse);
  // After ResetInput: the next poll sees no mouse movement from an unknown place.
  void ResetInput();

  std::array<std::array<int32_t, 4>, kKeySetCount> keys;
  Point mouse;
  Point previousMouse{-1, -1};
  int32_t focus = -1;
  int32_t previousFocus = -1;
  bool clicked = false;
  std::array<bool, kKeySetCount> keyPressed{};
  bool keyboardMode = false;
  bool enabled = true;
  std::vector<ButtonRecord> buttons;
  // The last poll left the set as the same poll with the same input leaves it again: no button
  // pressed, at most one under the cursor, in the mouse's mode. Such a repeat returns -1, plays
  // nothing and draws the same frames.
  bool settled = false;
  // The count of input::PollStamp under which the last poll read its input, when that input
  // changes only as the count does; 0 otherwise (and after ResetInput, which moves `mouse`).
  uint64_t readStamp = 0;

 private:
  // ButtonRect of a button that takes its size or place from its sprite.
  static Rect SpriteRect(const ButtonRecord& button);
  static int32_t IdleFrame(int32_t frames);
  static int32_t HoverFrame(int32_t frames);
  static int32_t PressedFrame(int32_t frames);
  // The state frame after the fixed-frame rule.
  static int32_t Shown(const ButtonRecord& button, int32_t frame);
  void Draw(const ButtonRecord& button, int32_t frame) const;
  static void DrawSprite(const ButtonRecord& button, SpriteObject& sprite, int32_t frame);
  static void Play(const ElementRef<Sound>& sound);
  // Reads a poll's events: a click, and the key sets' keys (a key starts the keyboard mode).
  void TakeEvents(const std::vector<int32_t>& events);
  bool Usable(int32_t index) const;
  // The next button in that direction (wrapping) that is both enabled and selectable, at least
  // one step away unless `stepFirst` is false; `from` itself when there is none.
  int32_t Step(int32_t from, int32_t direction, bool stepFirst) const;
  int32_t KeyboardStep();
  int32_t MouseStep();
  // Whether every button is enabled or not and placed as the last poll found it (a sprite's
  // picture may have changed its size since; the debugger may have enabled a button).
  bool StandsAsShown() const;
  void DrawIdle();
};
