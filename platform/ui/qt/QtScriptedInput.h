#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace kvr::ui {

// Input played into a window as a player would give it, for runs that nobody watches: keys,
// clicks and wheel turns, each due after a presented frame. The text holds one step a line
// ("#" starts a comment):
//   FRAME key KEY       press and let go (KEY as Qt names it: Return, Space, Escape, A, F1...,
//                       and Ctrl, Shift, Alt)
//   FRAME hold KEY      press and keep it down
//   FRAME release KEY   let go
//   FRAME click X Y     the left button pressed and let go at (X, Y) of the client area
//   FRAME wheel up|down one notch of the wheel over the client area
// FRAME counts presented frames from 1; a step is given once that frame has been presented,
// in the order of the lines (FRAME never decreases).
class QtScriptedInput {
 public:
  // False with "LINE: message" when a line is not a step.
  [[nodiscard]] bool Parse(std::string_view text, std::string& why);

  // Gives `view`'s window every step due by `frame` not given yet, through the window as the
  // platform would: the key state and the view's own handlers see them. Window thread.
  void GiveUpTo(uint64_t frame, QWidget& view);
  bool Empty() const { return steps_.empty(); }

 private:
  enum class Kind { Key, Hold, Release, Click, Wheel };
  struct Step {
    uint64_t frame = 0;
    Kind kind = Kind::Key;
    int qtKey = 0;
    int32_t x = 0, y = 0;  // the click's place; the wheel's turn (+1 up, -1 down) in y
  };

  static bool ParseStep(const std::string& line, Step& step, std::string& why);
  static void Give(const Step& step, QWidget& view);

  std::vector<Step> steps_;
  size_t next_ = 0;
};

}  // namespace kvr::ui
