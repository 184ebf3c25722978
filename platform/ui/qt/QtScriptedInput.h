#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/InputScript.h"

class QWidget;

namespace kvr::ui {

// Plays an input file into a game's client view as the player's own events: each key and
// mouse event goes to the top-level window holding the view, where Qt hands a real event to
// the window, so it takes the player's whole path (the key state, the window's messages, the
// widget under the pointer). Driven by the presented frames. Window thread only.
class QtScriptedInput {
 public:
  explicit QtScriptedInput(std::vector<InputStep> steps);

  // `frames` frames have been presented in `view`: takes the steps that are due.
  void FramePresented(uint64_t frames, QWidget* view);

 private:
  void Begin(const InputStep& step, QWidget* view);
  void End(const InputStep& step, QWidget* view);

  std::vector<InputStep> steps_;
  size_t next_ = 0;
  // The key or button down now, let go once the frame count reaches `releaseAt_`.
  std::optional<InputStep> pressed_;
  uint64_t releaseAt_ = 0;
};

}  // namespace kvr::ui
