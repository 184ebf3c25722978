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

// ---- Opcodes ---------------------------------------------------------------------------------

// The command class is opcode >> 8 (arithmetic); the class switches on the full opcode.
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

// Statements of the core command class (0) and of the function command class (17).
namespace op {
inline constexpr int32_t Parameters = 0x00;  // first statement: parameter list, no handler
inline constexpr int32_t TextLine = 0x01;
inline constexpr int32_t If = 0x02;
inline constexpr int32_t If2 = 0x03;
inline constexpr int32_t JumpToLabel = 0x0E;
inline constexpr int32_t Return = 0x0F;
inline constexpr int32_t Jump = 0x10;
inline constexpr int32_t Jump2 = 0x11;
inline constexpr int32_t Switch = 0x12;
inline constexpr int32_t BoolIf = 0x18;
inline constexpr int32_t IfAny = 0x19;
inline constexpr int32_t Pass = 0x1A;
inline constexpr int32_t Expression = 0x1B;
inline constexpr int32_t Sleep = 0x1C;
inline constexpr int32_t RunProgram = 0x1F;
inline constexpr int32_t RunProgramWait = 0x20;
inline constexpr int32_t CallAt = 0x21;
inline constexpr int32_t Call = 0x22;
inline constexpr int32_t SwitchScript = 0x23;
inline constexpr int32_t MessageBox = 0x24;
inline constexpr int32_t AskBox = 0x25;
inline constexpr int32_t Random = 0x26;
inline constexpr int32_t Sin = 0x27;
inline constexpr int32_t Cos = 0x28;
inline constexpr int32_t Tan = 0x29;
inline constexpr int32_t Sqrt = 0x2A;
inline constexpr int32_t Pow = 0x2B;
inline constexpr int32_t Abs = 0x2C;
inline constexpr int32_t FAbs = 0x2D;
inline constexpr int32_t ASin = 0x2E;
inline constexpr int32_t ACos = 0x2F;
inline constexpr int32_t ATan = 0x30;
inline constexpr int32_t ArrayFill = 0x31;
inline constexpr int32_t ArrayAssign = 0x32;
inline constexpr int32_t ArrayCopy = 0x33;
inline constexpr int32_t Clamp = 0x34;
inline constexpr int32_t Max = 0x35;
inline constexpr int32_t Min = 0x36;
inline constexpr int32_t SelectInt = 0x37;
inline constexpr int32_t SelectBool = 0x38;
inline constexpr int32_t SelectFloat = 0x39;
inline constexpr int32_t SelectString = 0x3A;
inline constexpr int32_t PushResults = 0x3B;
inline constexpr int32_t IsOneOf = 0x3D;
inline constexpr int32_t ArrayModifyIf = 0x3E;
inline constexpr int32_t ArrayModifyIfIndexed = 0x3F;
inline constexpr int32_t ArrayCopyIf = 0x40;
inline constexpr int32_t ArrayFindIf = 0x41;
inline constexpr int32_t ArrayFindAllIf = 0x42;
inline constexpr int32_t ArrayFindIfIndexed = 0x43;
inline constexpr int32_t ArrayCountIf = 0x44;
inline constexpr int32_t ArraySort = 0x45;
inline constexpr int32_t ArraySortWith = 0x46;
inline constexpr int32_t ArrayGather = 0x47;
inline constexpr int32_t ScanAddCondition = 0x48;
inline constexpr int32_t ScanReset = 0x49;
inline constexpr int32_t ScanRun = 0x4A;
inline constexpr int32_t ScanSetCursor = 0x4B;
inline constexpr int32_t ScanSetResultMode = 0x4C;
inline constexpr int32_t ScanSetSlot = 0x4D;
inline constexpr int32_t SwitchScriptAtLine = 0x4E;
inline constexpr int32_t ArrayFind = 0x4F;
inline constexpr int32_t InRange = 0x50;
inline constexpr int32_t ToInt = 0x51;
inline constexpr int32_t ToFloat = 0x52;
inline constexpr int32_t ToString = 0x53;
inline constexpr int32_t LogMessage = 0x54;
inline constexpr int32_t LogMessageLevel = 0x55;
inline constexpr int32_t BreakPoint = 0x56;
inline constexpr int32_t InRange2 = 0x57;

inline constexpr int32_t GetPosition = 0x1100;
inline constexpr int32_t SetPosition = 0x1101;
inline constexpr int32_t SetTextPositionTargets = 0x1102;
inline constexpr int32_t GetName = 0x1103;
inline constexpr int32_t GetCaller = 0x1104;
}  // namespace op

// Statement names for the assembler and the disassembler. Statements of the other command
// classes are written by their opcode number.
struct OpcodeName {
  std::string_view name;
  int32_t opcode;
};
inline constexpr OpcodeName kOpcodeNames[] = {
    {"Parameters", op::Parameters},
    {"TextLine", op::TextLine},
    {"If", op::If},
    {"JumpToLabel", op::JumpToLabel},
    {"Return", op::Return},
    {"Jump", op::Jump},
    {"Switch", op::Switch},
    {"BoolIf", op::BoolIf},
    {"IfAny", op::IfAny},
    {"Pass", op::Pass},
    {"Expression", op::Expression},
    {"Sleep", op::Sleep},
    {"RunProgram", op::RunProgram},
    {"RunProgramWait", op::RunProgramWait},
    {"CallAt", op::CallAt},
    {"Call", op::Call},
    {"SwitchScript", op::SwitchScript},
    {"MessageBox", op::MessageBox},
    {"AskBox", op::AskBox},
    {"Random", op::Random},
    {"Sin", op::Sin},
    {"Cos", op::Cos},
    {"Tan", op::Tan},
    {"Sqrt", op::Sqrt},
    {"Pow", op::Pow},
    {"Abs", op::Abs},
    {"FAbs", op::FAbs},
    {"ASin", op::ASin},
    {"ACos", op::ACos},
    {"ATan", op::ATan},
    {"ArrayFill", op::ArrayFill},
    {"ArrayAssign", op::ArrayAssign},
    {"ArrayCopy", op::ArrayCopy},
    {"Clamp", op::Clamp},
    {"Max", op::Max},
    {"Min", op::Min},
    {"SelectInt", op::SelectInt},
    {"SelectBool", op::SelectBool},
    {"SelectFloat", op::SelectFloat},
    {"SelectString", op::SelectString},
    {"PushResults", op::PushResults},
    {"IsOneOf", op::IsOneOf},
    {"ArrayModifyIf", op::ArrayModifyIf},
    {"ArrayModifyIfIndexed", op::ArrayModifyIfIndexed},
    {"ArrayCopyIf", op::ArrayCopyIf},
    {"ArrayFindIf", op::ArrayFindIf},
    {"ArrayFindAllIf", op::ArrayFindAllIf},
    {"ArrayFindIfIndexed", op::ArrayFindIfIndexed},
    {"ArrayCountIf", op::ArrayCountIf},
    {"ArraySort", op::ArraySort},
    {"ArraySortWith", op::ArraySortWith},
    {"ArrayGather", op::ArrayGather},
    {"ScanAddCondition", op::ScanAddCondition},
    {"ScanReset", op::ScanReset},
    {"ScanRun", op::ScanRun},
    {"ScanSetCursor", op::ScanSetCursor},
    {"ScanSetResultMode", op::ScanSetResultMode},
    {"ScanSetSlot", op::ScanSetSlot},
    {"SwitchScriptAtLine", op::SwitchScriptAtLine},
    {"ArrayFind", op::ArrayFind},
    {"InRange", op::InRange},
    {"ToInt", op::ToInt},
    {"ToFloat", op::ToFloat},
    {"ToString", op::ToString},
    {"LogMessage", op::LogMessage},
    {"LogMessageLevel", op::LogMessageLevel},
    {"BreakPoint", op::BreakPoint},
    {"GetPosition", op::GetPosition},
    {"SetPosition", op::SetPosition},
    {"SetTextPositionTargets", op::SetTextPositionTargets},
    {"GetName", op::GetName},
    {"GetCaller", op::GetCaller},
};

}  // namespace spt
