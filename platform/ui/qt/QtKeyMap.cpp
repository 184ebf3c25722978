#include "platform/ui/qt/QtKeyMap.h"

#include <QKeyEvent>
#include <array>
#include <string_view>

#include "platform/input/VirtualKeys.h"
#include "platform/ui/UiTypes.h"

namespace kvr::ui {

namespace vk = input::vk;

namespace {

// The code of a key of the numeric pad (Qt sets the keypad modifier): its digits and operators
// have their own codes; its Enter, and its arrows and editing keys with Num Lock off, are the
// main keys' codes, as the system gives them.
uint32_t PadKeyFromQtKey(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return vk::kNumpad0 + (qtKey - Qt::Key_0);
  switch (qtKey) {
    case Qt::Key_Asterisk:
      return vk::kMultiply;
    case Qt::Key_Plus:
      return vk::kAdd;
    case Qt::Key_Minus:
      return vk::kSubtract;
    case Qt::Key_Slash:
      return vk::kDivide;
    case Qt::Key_Period:
    case Qt::Key_Comma:  // the decimal key of layouts that write a comma there
      return vk::kDecimal;
    default:
      return VirtualKeyFromQtKey(qtKey);
  }
}

// Where the platform numbers keys as X and Wayland do (the Linux key code plus 8; other
// platforms give 0), the keys of the digit row and the letters by their place on the keyboard:
// what names the key when its character does not (Shift and 1 is "!", a kana layout's letters).
uint32_t KeyAtScanCode(uint32_t scan) {
  struct Row {
    uint32_t first;
    std::string_view keys;  // their codes are these characters
  };
  static constexpr Row kRows[] = {
      {10, "1234567890"}, {24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};
  for (const Row& row : kRows) {
    if (scan >= row.first && scan - row.first < row.keys.size())
      return static_cast<uint8_t>(row.keys[scan - row.first]);
  }
  return 0;
}

// The code that each key's last press gave, by its scan code (0: none seen).
std::array<uint8_t, 256>& PressedCodes() {
  static std::array<uint8_t, 256> codes{};
  return codes;
}

}  // namespace

uint32_t VirtualKeyFromQtKey(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
    return vk::Letter(static_cast<char>('A' + (qtKey - Qt::Key_A)));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return vk::Digit(qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return vk::Function(qtKey - Qt::Key_F1 + 1);
  switch (qtKey) {
    case Qt::Key_Backspace:
      return vk::kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return vk::kTab;
    case Qt::Key_Clear:
      return vk::kClear;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vk::kReturn;
    case Qt::Key_Shift:
      return vk::kShift;
    case Qt::Key_Control:
      return vk::kControl;
    case Qt::Key_Alt:
      return vk::kAlt;
    case Qt::Key_Pause:
      return vk::kPause;
    case Qt::Key_CapsLock:
      return vk::kCapsLock;
    case Qt::Key_Escape:
      return vk::kEscape;
    case Qt::Key_Space:
      return vk::kSpace;
    case Qt::Key_PageUp:
      return vk::kPageUp;
    case Qt::Key_PageDown:
      return vk::kPageDown;
    case Qt::Key_End:
      return vk::kEnd;
    case Qt::Key_Home:
      return vk::kHome;
    case Qt::Key_Left:
      return vk::kLeft;
    case Qt::Key_Up:
      return vk::kUp;
    case Qt::Key_Right:
      return vk::kRight;
    case Qt::Key_Down:
      return vk::kDown;
    case Qt::Key_Print:
      return vk::kPrintScreen;
    case Qt::Key_Insert:
      return vk::kInsert;
    case Qt::Key_Delete:
      return vk::kDelete;
    case Qt::Key_NumLock:
      return vk::kNumLock;
    default:
      return 0;
  }
}

uint32_t VirtualKeyOf(const QKeyEvent& event) {
  const uint32_t scan = event.nativeScanCode();
  const bool known = scan != 0 && scan < PressedCodes().size();
  const bool release = event.type() == QEvent::KeyRelease;
  if (release && known && PressedCodes()[scan] != 0) return PressedCodes()[scan];
  uint32_t code = (event.modifiers() & Qt::KeypadModifier) != 0 ? PadKeyFromQtKey(event.key())
                                                                : VirtualKeyFromQtKey(event.key());
  if (code == 0) code = KeyAtScanCode(scan);
  if (!release && known) PressedCodes()[scan] = static_cast<uint8_t>(code);
  return code;
}

uint32_t HeldKeyOf(const QKeyEvent& event) {
  struct Side {
    uint32_t scan;  // as X and Wayland number keys (the Linux key code plus 8)
    uint8_t either;
    uint8_t side;
  };
  static constexpr Side kSides[] = {
      {50, vk::kShift, vk::kLeftShift},     {62, vk::kShift, vk::kRightShift},
      {37, vk::kControl, vk::kLeftControl}, {105, vk::kControl, vk::kRightControl},
      {64, vk::kAlt, vk::kLeftAlt},         {108, vk::kAlt, vk::kRightAlt}};
  const uint32_t code = VirtualKeyOf(event);
  for (const Side& side : kSides) {
    if (side.scan == event.nativeScanCode() && side.either == code) return side.side;
  }
  return code;
}

uint32_t ModifierBits(Qt::KeyboardModifiers modifiers) {
  return ((modifiers & Qt::ShiftModifier) ? uint32_t{kModShift} : 0u) |
         ((modifiers & Qt::ControlModifier) ? uint32_t{kModControl} : 0u) |
         ((modifiers & Qt::AltModifier) ? uint32_t{kModAlt} : 0u);
}

}  // namespace kvr::ui
