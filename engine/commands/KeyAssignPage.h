#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

// The key and joystick assignment of the eleven game actions: per action an index into the key
// name list and one into the joystick name list (0: none). The start-up file gives the defaults,
// the settings sheet's button page edits them, the input statements read and change them. The
// engine attaches no behaviour to the actions: the scripts decide what each one does. Script
// thread, and the window thread while the settings sheet is open.
class KeyAssignPage {
 public:
  static constexpr int kActionCount = 11;
  static constexpr int kKeyNameCount = 84;
  static constexpr int kJoystickNameCount = 15;
  static constexpr int kCodeCount = 256;

  // The key index of a virtual-key code and the joystick index of a joystick code (0 for codes
  // without a name; codes outside 0 to 255 have none).
  static int32_t KeyIndexOf(int32_t code);
  static int32_t JoystickIndexOf(int32_t code);
  // The names (Shift-JIS) the button page lists: index = key or joystick index. Indices outside
  // the lists have no name (empty).
  static const std::string& KeyName(int32_t index);
  static const std::string& JoystickName(int32_t index);
  // The actions' names, in action order.
  static const std::string& ActionName(int32_t action);

  // The lowest code 0 to 255 whose table entry equals the action's index: 0 for an unassigned
  // key; for an unassigned joystick input the first code without a name (10).
  int32_t GetKeyCode(int32_t action) const;
  int32_t GetJoystickCode(int32_t action) const;
  void SetKeyCode(int32_t action, int32_t code);
  void SetJoystickCode(int32_t action, int32_t code);

  // Actions are 0 to 10; others are ignored (and read as unassigned). Atomic: the settings
  // sheet writes them on the window thread.
  std::array<std::atomic<int32_t>, kActionCount> keyIndex{};
  std::array<std::atomic<int32_t>, kActionCount> joystickIndex{};
};

// The one assignment of the running game.
KeyAssignPage& TheKeyAssignPage();
