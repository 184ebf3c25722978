#pragma once

// The compiled script image (".spt") and the global data file ("global.dat"): every number that
// the loader, the assembler and the disassembler must agree on. All integers in an image are
// little-endian; int32 is signed.
//
// Image:   [4-byte scramble header] [scrambled body]
// Body:    int32 statementCount (0: empty script, nothing follows)
//          int32 uninterruptible, int32 unloadAfterCall, int32 skipDebugger (non-zero = true)
//          15 declaration lists in ValueType order
//          int32 labelCount, labelCount x int32 absolute statement indices
//          statementCount statement records
// Declaration list:   int32 n, then n records:
//          int32 L1, L1 name bytes, int32 L2, L2 declaration-place bytes,
//          int32 isReference, int32 count, int32 reserved, 32 x int32 multipliers
//          (a string field ends at its first NUL within its L bytes; the cursor always moves L)
// Statement record:
//          [32-byte NUL-padded text, only when the game's DebugMode is on]
//          int32 opcode, 3 x int32 reserved, int32 next (relative; 0 = following statement),
//          int32 line, int32 expressionCount, int32 argumentCount, int32 caseCount,
//          [text-line record, only when opcode == 1]
//          expressionCount tokens,
//          argumentCount x { int32 tokenCount, tokenCount tokens },
//          caseCount x { int32 value, int32 offset (relative to the switch), int32 isDefault }
// Token:   int32 op, int32 kind, int32 index, int32 dimension, int32 textLength L,
//          int32 intValue, uint8 boolValue, float32 floatValue (unaligned),
//          [L text bytes + NUL, only when L > 0]
// Text-line record:
//          4 x int32 words, int32 n, int32 L1, int32 L2, n x 12-byte entries,
//          [L1 bytes + NUL when L1 > 0], [L2 bytes + NUL when L2 > 0]
// global.dat body: int32 debugMode, 15 declaration lists (the globals),
//          int32 N, N x 260-byte NUL-padded character names,
//          int32 M, M x 260-byte NUL-padded names of scripts to preload.
//
// Array subscripts: subscript s in dimension d adds s x multipliers[d] to the element index;
// a 1-D array has multipliers {1}, a[R][C] has {C, 1}. In postfix, a[i] is `a(d0) i Subscript`
// and a[i][j] is `a(d0) i Subscript a(d1) j Subscript CombineIndex`.
// A Rect (kind 9/24) or Point (kind 14/29) operand whose text is "member" selects the member
// intValue (Rect 0..3 left, top, right, bottom; Point 0..1 x, y) and behaves as an Int.
// The first statement of a script lists its parameters in its expression: one operand token per
// parameter (kind = local type, index = local index); it has opcode 0 (no handler, runs as Next).

#include <cstdint>
#include <string_view>

namespace spt {

// ---- Scramble header -------------------------------------------------------------------------

inline constexpr int kHeaderSize = 4;
inline constexpr uint8_t kHeaderMask = 0x5A;  // byte 0 = row ^ mask, byte 1 = shuffle kind ^ mask

// ---- Value types -----------------------------------------------------------------------------

enum class ValueType : int32_t {
  Int = 0,
  Bool = 1,
  Float = 2,
  String = 3,
  Sprite = 4,
  Sound = 5,
  Timer = 6,
  Font = 7,
  File = 8,
  Rect = 9,
  RectList = 10,
  ListString = 11,
  Button = 12,
  Input = 13,
  Point = 14,
};
inline constexpr int kValueTypeCount = 15;

// Names the assembler and the disassembler use for the types, in ValueType order.
inline constexpr std::string_view kValueTypeNames[kValueTypeCount] = {
    "int",  "bool", "float", "string",     "sprite", "sound", "timer", "font",
    "file", "rect", "rects", "stringlist", "button", "input", "point"};

// ---- Operand kinds ---------------------------------------------------------------------------

namespace kind {
inline constexpr int32_t None = -1;         // operator token
inline constexpr int32_t LocalFirst = 0;    // 0..14: local variable of ValueType kind
inline constexpr int32_t GlobalFirst = 15;  // 15..29: global variable of ValueType kind - 15
inline constexpr int32_t ResultInt = 30;
inline constexpr int32_t ResultStatus = 31;
inline constexpr int32_t ResultFloat = 32;
inline constexpr int32_t ResultString = 33;
inline constexpr int32_t ImmediateInt = 34;
inline constexpr int32_t ImmediateBool = 35;
inline constexpr int32_t ImmediateFloat = 36;
inline constexpr int32_t ImmediateString = 37;
inline constexpr int32_t Count = 38;
}  // namespace kind

inline constexpr int32_t LocalKind(ValueType t) {
  return static_cast<int32_t>(t);
}
inline constexpr int32_t GlobalKind(ValueType t) {
  return kind::GlobalFirst + static_cast<int32_t>(t);
}

// Text that marks a member operand, and the member numbers.
inline constexpr std::string_view kMemberText = "member";
inline constexpr int32_t kRectMemberCount = 4;   // left, top, right, bottom
inline constexpr int32_t kPointMemberCount = 2;  // x, y

// ---- Operator codes --------------------------------------------------------------------------

enum class OperatorCode : int32_t {
  None = -1,
  Subscript = 0,
  CombineIndex = 1,
  ShiftLeftAssign = 2,
  ShiftRightAssign = 3,
  AddAssign = 4,
  SubtractAssign = 5,
  MultiplyAssign = 6,
  DivideAssign = 7,
  RemainderAssign = 8,
  AndAssign = 9,
  OrAssign = 10,
  XorAssign = 11,
  Assign = 12,
  LessEqual = 13,
  GreaterEqual = 14,
  Less = 15,
  Greater = 16,
  Equal = 17,
  NotEqual = 18,
  LogicalAnd = 19,
  LogicalOr = 20,
  Increment = 21,
  Decrement = 22,
  ShiftLeft = 23,
  ShiftRight = 24,
  Add = 25,
  Subtract = 26,
  Multiply = 27,
  Divide = 28,
  Remainder = 29,
  BitAnd = 30,
  BitOr = 31,
  BitXor = 32,
  Not = 33,
  BindReference = 34,
  StepForward = 35,
  StepBack = 36,
  StepNext = 37,
  StepPrevious = 38,
};
inline constexpr int32_t kOperatorCount = 39;

// Codes that take one operand and leave it on the stack.
inline constexpr bool IsUnaryOperator(int32_t op) {
  return op == 21 || op == 22 || op == 33 || op == 37 || op == 38;
}

// ---- Record layout ---------------------------------------------------------------------------

inline constexpr int kTokenFixedSize = 29;      // before the optional text
inline constexpr int kTokenFloatOffset = 25;    // the float is unaligned
inline constexpr int kStatementFixedSize = 36;  // opcode .. caseCount
inline constexpr int kDebugTextSize = 32;       // leading text in DebugMode images
inline constexpr int kCaseEntrySize = 12;
inline constexpr int kReservedWords = 3;
inline constexpr int kMaxDimensions = 32;          // multipliers per variable
inline constexpr int kDeclarationFixedSize = 148;  // besides the two string bodies
inline constexpr int kTextLineFixedSize = 28;      // 4 words, n, L1, L2
inline constexpr int kTextLineEntrySize = 12;
inline constexpr int kGlobalNameSize = 260;  // global.dat character and preload names
inline constexpr int32_t kCaseDefault = 1;   // isDefault word of the default entry

// Opcode 1 carries a text-line record.
inline constexpr int32_t kTextLineOpcode = 0x01;

// A script is found by its file name, ending included: "start.spt" (any letter case).
inline constexpr std::string_view kScriptEnding = ".spt";
constexpr bool HasScriptEnding(std::string_view name) {
  if (name.size() < kScriptEnding.size()) return false;
  const std::string_view tail = name.substr(name.size() - kScriptEnding.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c =
        tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != kScriptEnding[i]) return false;
  }
  return true;
}

// ---- Opcodes ---------------------------------------------------------------------------------

// The command class is opcode >> 8 (arithmetic); the class dispatches on the full opcode.
inline constexpr int kCommandClassCount = 28;
inline constexpr int kEmptyCommandClass = 25;
inline constexpr int32_t CommandClassOf(int32_t opcode) {
  return opcode >> 8;
}

enum class CommandClass : int32_t {
  Global = 0,
  Sprite = 1,
  Sound = 2,
  StreamSound = 3,
  Midi = 4,
  Cd = 5,
  Text = 6,
  System = 7,
  Timer = 8,
  File = 9,
  Input = 10,
  EditInput = 11,
  Rect = 12,
  RectList = 13,
  Movie = 14,
  String = 15,
  ListString = 16,
  Function = 17,
  Mixer = 18,
  Font = 19,
  MouseCursor = 20,
  Button = 21,
  Popup = 22,
  Menu = 23,
  Registry = 24,
  // 25 has no command
  ScrollBar = 26,
  Point = 27,
};

// The statements of each class are listed in statements/CommandStatements.h.

}  // namespace spt
