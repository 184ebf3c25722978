/*
 * Translates key and joystick codes into small name indices and back. Two tables, built at compile
 * time from runs of codes, give the index directly; the way back is a search for the lowest
 * matching code. The page stores indices, not codes, so a code without a name is not remembered.
 * The name lists follow the same index order, and are converted to Shift-JIS on first use.
 */
#include "engine/commands/KeyAssignPage.h"

#include <vector>

#include "platform/os/CodePage.h"

namespace {

// The first code of a run of codes and the index it maps to; the run ends where the next starts
// (or at its own end).
struct CodeRun {
  int32_t first;
  int32_t last;
  int32_t index;
};

// The index counts up along a run: code 112 lies in the run from 111, so it gets 70 + 112 - 111 =
// 71, the place of "F1" in KeyNames. Codes between runs, such as 108, stay at 0.
constexpr CodeRun kKeyRuns[] = {
    {8, 8, 1},       // Backspace
    {9, 9, 2},       // Tab
    {13, 13, 3},     // Enter
    {16, 20, 4},     // Shift, Ctrl, Alt, Pause, Caps Lock
    {27, 27, 9},     // Esc
    {32, 40, 10},    // Space, Page Up, Page Down, End, Home, arrows
    {44, 46, 19},    // Print Screen, Insert, Delete
    {48, 57, 22},    // digits
    {65, 90, 32},    // letters
    {96, 107, 58},   // numeric pad digits, multiply, add
    {111, 123, 70},  // numeric pad divide, F1 to F12
    {144, 144, 83},  // Num Lock
};

// The last two runs cross over because the name list has "M" at 13 and "Start" at 14.
constexpr CodeRun kJoystickRuns[] = {
    {33, 36, 1},  // right, left, up, down
    {0, 7, 5},    // buttons 1 to 8
    {8, 8, 14},   // button 9: "Start"
    {9, 9, 13},   // button 10: "M"
};

// A run past code 255 stops the build, since the tables are constant expressions. An index above
// 255 would be cut to a byte without notice.
template <size_t N>
constexpr std::array<uint8_t, KeyAssignPage::kCodeCount> MakeTable(const CodeRun (&runs)[N]) {
  std::array<uint8_t, KeyAssignPage::kCodeCount> table{};
  for (const CodeRun& run : runs) {
    for (int32_t code = run.first; code <= run.last; ++code) {
      table[static_cast<size_t>(code)] = static_cast<uint8_t>(run.index + code - run.first);
    }
  }
  return table;
}

constexpr auto kKeyTable = MakeTable(kKeyRuns);
constexpr auto kJoystickTable = MakeTable(kJoystickRuns);

int32_t Lookup(const std::array<uint8_t, KeyAssignPage::kCodeCount>& table, int32_t code) {
  if (code < 0 || code >= KeyAssignPage::kCodeCount) return 0;
  return table[static_cast<size_t>(code)];
}

// Key index 71 gives code 112. An index that no entry holds gives 0.
int32_t LowestCode(const std::array<uint8_t, KeyAssignPage::kCodeCount>& table, int32_t index) {
  for (int32_t code = 0; code < KeyAssignPage::kCodeCount; ++code) {
    if (table[static_cast<size_t>(code)] == index) return code;
  }
  return 0;
}

bool IsAction(int32_t action) {
  return action >= 0 && action < KeyAssignPage::kActionCount;
}

std::vector<std::string> ToSjis(std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const char* name : names) out.push_back(os::Utf8ToCp932Lossy(name));
  return out;
}

// Positions must match the indices of kKeyRuns. The literals fill 0 to 21, digits start at 22,
// letters at 32 and pad digits at 58; the three pad signs take 68 to 70, F1 starts at 71 and Num
// Lock is 83. A name put in the middle shifts all later ones.
const std::vector<std::string>& KeyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list = ToSjis({
        "なし",     "BackSpace", "Tab",   "Enter",       "Shift",    "Ctrl",   "Alt",  "Pause",
        "CapsLock", "Esc",       "Space", "PageUp",      "PageDown", "End",    "Home", "←",
        "↑",        "→",         "↓",     "PrintScreen", "Inser",    "Delete",
    });
    for (char c = '0'; c <= '9'; ++c) list.emplace_back(1, c);
    for (char c = 'A'; c <= 'Z'; ++c) list.emplace_back(1, c);
    for (int i = 0; i <= 9; ++i) list.push_back("NumPad" + std::to_string(i));
    list.insert(list.end(), {"*", "+", "/"});
    for (int i = 1; i <= 12; ++i) list.push_back("F" + std::to_string(i));
    list.push_back("NumLock");
    return list;
  }();
  return names;
}

const std::vector<std::string>& JoystickNames() {
  static const std::vector<std::string> names =
      ToSjis({"なし", "→", "←", "↑", "↓", "A", "B", "C", "X", "Y", "Z", "L", "R", "M", "Start"});
  return names;
}

const std::vector<std::string>& ActionNames() {
  static const std::vector<std::string> names = ToSjis({
      "テキストを次へ進める",
      "テキストを飛ばす",
      "テキストを強制的に飛ばす",
      "テキストウインドウを消す",
      "テキスト表示スピードアップ",
      "テキスト表示スピードダウン",
      "ディスプレイチェンジ",
      "エフェクトオンオフ",
      "ゲーム終了",
      "環境設定",
      "画面保存",
  });
  return names;
}

// Returns a reference in every case, so the "no name" answer has to be a static string too.
const std::string& NameAt(const std::vector<std::string>& names, int32_t index) {
  static const std::string kNone;
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return kNone;
  return names[static_cast<size_t>(index)];
}

}  // namespace

int32_t KeyAssignPage::KeyIndexOf(int32_t code) {
  return Lookup(kKeyTable, code);
}

int32_t KeyAssignPage::JoystickIndexOf(int32_t code) {
  return Lookup(kJoystickTable, code);
}

const std::string& KeyAssignPage::KeyName(int32_t index) {
  return NameAt(KeyNames(), index);
}

const std::string& KeyAssignPage::JoystickName(int32_t index) {
  return NameAt(JoystickNames(), index);
}

const std::string& KeyAssignPage::ActionName(int32_t action) {
  return NameAt(ActionNames(), action);
}

// An action out of range is looked up as index 0, the same as an unassigned one.
int32_t KeyAssignPage::GetKeyCode(int32_t action) const {
  const int32_t index = IsAction(action) ? keyIndex[static_cast<size_t>(action)].load() : 0;
  return LowestCode(kKeyTable, index);
}

int32_t KeyAssignPage::GetJoystickCode(int32_t action) const {
  const int32_t index = IsAction(action) ? joystickIndex[static_cast<size_t>(action)].load() : 0;
  return LowestCode(kJoystickTable, index);
}

// A code without a name stores 0 and so clears the assignment: after setting 108, GetKeyCode gives
// 0.
void KeyAssignPage::SetKeyCode(int32_t action, int32_t code) {
  if (IsAction(action)) keyIndex[static_cast<size_t>(action)] = KeyIndexOf(code);
}

void KeyAssignPage::SetJoystickCode(int32_t action, int32_t code) {
  if (IsAction(action)) joystickIndex[static_cast<size_t>(action)] = JoystickIndexOf(code);
}

// Created on the first call with every index 0, so all actions start unassigned.
KeyAssignPage& TheKeyAssignPage() {
  static KeyAssignPage page;
  return page;
}
