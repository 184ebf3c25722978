#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::ui {

// A player's input written down, for runs that nobody plays (kvr --input FILE): what to press
// once the game has presented a number of frames. One step a line, `#` starts a comment:
//
//   FRAME key KEY         a key, by its virtual-key code (13 Enter, 0x11 Ctrl, 0x28 Down) or by
//                         name (Return, Space, Escape, Ctrl, Shift, Alt, Tab, Up, A, F1...)
//   FRAME hold KEY        a key pressed and kept down until its `release` step
//   FRAME release KEY
//   FRAME click X Y       the left button at X, Y of the client area (right-click: rclick)
//   FRAME wheel up|down   one notch of the wheel
//   FRAME move X Y        the pointer to X, Y
//
// Steps are taken in the file's order, each no earlier than its frame. A key or a click is let
// go two frames after it went down, so that a game polling once a frame sees it held once.
struct InputStep {
  enum class Kind { kKey, kHold, kRelease, kClick, kRightClick, kWheel, kMove };
  int64_t frame = 0;
  Kind kind = Kind::kKey;
  int32_t code = 0;        // the key, or +1 / -1 for a wheel notch away from / towards the user
  int32_t x = 0, y = 0;    // client coordinates of clicks and moves
  int32_t sourceLine = 0;  // the step's line in its file, counted from 1
};

// Parses the text of an input file. False with the line and what is wrong with it in `why`.
[[nodiscard]] bool ParseInputScript(std::string_view text, std::vector<InputStep>& steps,
                                    std::string& why);
// Reads and parses FILE; false with the file's name and the reason in `why`.
[[nodiscard]] bool ReadInputScript(const std::string& path, std::vector<InputStep>& steps,
                                   std::string& why);

}  // namespace kvr::ui
