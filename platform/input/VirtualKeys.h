#pragma once

#include <cstdint>

// The virtual-key codes that scripts, key defaults and the key-assignment settings use to name
// keys and mouse buttons (0 to 255). The window layer translates its key events into these codes
// before it hands them to InputState. Letters and digits are their upper-case ASCII codes.
namespace input::vk {

inline constexpr uint8_t kLeftButton = 0x01;
inline constexpr uint8_t kRightButton = 0x02;
inline constexpr uint8_t kMiddleButton = 0x04;
inline constexpr uint8_t kExtraButton1 = 0x05;
inline constexpr uint8_t kExtraButton2 = 0x06;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kClear = 0x0C;  // the numeric pad's 5 with Num Lock off
inline constexpr uint8_t kReturn = 0x0D;
inline constexpr uint8_t kShift = 0x10;
inline constexpr uint8_t kControl = 0x11;
inline constexpr uint8_t kAlt = 0x12;
inline constexpr uint8_t kPause = 0x13;
inline constexpr uint8_t kCapsLock = 0x14;
inline constexpr uint8_t kEscape = 0x1B;
inline constexpr uint8_t kSpace = 0x20;
inline constexpr uint8_t kPageUp = 0x21;
inline constexpr uint8_t kPageDown = 0x22;
inline constexpr uint8_t kEnd = 0x23;
inline constexpr uint8_t kHome = 0x24;
inline constexpr uint8_t kLeft = 0x25;
inline constexpr uint8_t kUp = 0x26;
inline constexpr uint8_t kRight = 0x27;
inline constexpr uint8_t kDown = 0x28;
inline constexpr uint8_t kPrintScreen = 0x2C;
inline constexpr uint8_t kInsert = 0x2D;
inline constexpr uint8_t kDelete = 0x2E;
inline constexpr uint8_t kDigit0 = 0x30;   // to 0x39
inline constexpr uint8_t kLetterA = 0x41;  // to 0x5A
inline constexpr uint8_t kLeftMeta = 0x5B;
inline constexpr uint8_t kRightMeta = 0x5C;
inline constexpr uint8_t kMenu = 0x5D;
inline constexpr uint8_t kNumpad0 = 0x60;  // to 0x69
inline constexpr uint8_t kMultiply = 0x6A;
inline constexpr uint8_t kAdd = 0x6B;
inline constexpr uint8_t kSeparator = 0x6C;
inline constexpr uint8_t kSubtract = 0x6D;
inline constexpr uint8_t kDecimal = 0x6E;
inline constexpr uint8_t kDivide = 0x6F;
inline constexpr uint8_t kF1 = 0x70;  // to 0x87 for F24
inline constexpr uint8_t kNumLock = 0x90;
inline constexpr uint8_t kScrollLock = 0x91;
inline constexpr uint8_t kLeftShift = 0xA0;
inline constexpr uint8_t kRightShift = 0xA1;
inline constexpr uint8_t kLeftControl = 0xA2;
inline constexpr uint8_t kRightControl = 0xA3;
inline constexpr uint8_t kLeftAlt = 0xA4;
inline constexpr uint8_t kRightAlt = 0xA5;
// Punctuation keys of a US layout, by the character of their unshifted key.
inline constexpr uint8_t kSemicolon = 0xBA;
inline constexpr uint8_t kEquals = 0xBB;
inline constexpr uint8_t kComma = 0xBC;
inline constexpr uint8_t kMinus = 0xBD;
inline constexpr uint8_t kPeriod = 0xBE;
inline constexpr uint8_t kSlash = 0xBF;
inline constexpr uint8_t kBacktick = 0xC0;
inline constexpr uint8_t kLeftBracket = 0xDB;
inline constexpr uint8_t kBackslash = 0xDC;
inline constexpr uint8_t kRightBracket = 0xDD;
inline constexpr uint8_t kQuote = 0xDE;

constexpr uint8_t Letter(char upper) {
  return static_cast<uint8_t>(kLetterA + (upper - 'A'));
}
constexpr uint8_t Digit(int digit) {
  return static_cast<uint8_t>(kDigit0 + digit);
}
constexpr uint8_t Function(int number) {
  return static_cast<uint8_t>(kF1 + number - 1);
}

}  // namespace input::vk
