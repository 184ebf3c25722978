/*
 * Parses one infix expression by recursive descent and appends postfix tokens as it goes, without
 * building a tree. Control passes from Assignment through the levels of Binary to Unary, Postfix
 * and Primary, and an operator is emitted once its operands are out. The Value handed back up
 * tells whether the result still names a variable element, which decides if an assignment, '++' or
 * a reference operator may apply to it. The methods share the caller's cursor and output list, and
 * a failure does not remove the tokens already appended.
 */
#include "tools/asm/ExpressionCompiler.h"

#include <cstring>

#include "engine/script/ScriptFormat.h"
#include "engine/script/statements/CommandStatements.h"
#include "tools/asm/OpcodeTable.h"

namespace kvr::tools {
namespace {

using spt::OperatorCode;

constexpr int32_t Code(OperatorCode c) {
  return static_cast<int32_t>(c);
}

struct OperatorSpelling {
  std::string_view text;
  OperatorCode code;
};

// Binary operators by precedence level, lowest first.
constexpr int kBinaryLevels = 10;
constexpr OperatorSpelling kBinary[] = {
    {"||", OperatorCode::LogicalOr},    {"&&", OperatorCode::LogicalAnd},
    {"|", OperatorCode::BitOr},         {"^", OperatorCode::BitXor},
    {"&", OperatorCode::BitAnd},        {"==", OperatorCode::Equal},
    {"!=", OperatorCode::NotEqual},     {"<", OperatorCode::Less},
    {"<=", OperatorCode::LessEqual},    {">", OperatorCode::Greater},
    {">=", OperatorCode::GreaterEqual}, {"<<", OperatorCode::ShiftLeft},
    {">>", OperatorCode::ShiftRight},   {"+", OperatorCode::Add},
    {"-", OperatorCode::Subtract},      {"*", OperatorCode::Multiply},
    {"/", OperatorCode::Divide},        {"%", OperatorCode::Remainder},
};
// Level of the kBinary entry at the same index, so both lists have to change together: '+' is
// entry 13 at level 8, '*' is entry 15 at level 9. Levels must stay below kBinaryLevels.
constexpr int kLevelOf[] = {0, 1, 2, 3, 4, 5, 5, 6, 6, 6, 6, 7, 7, 8, 8, 9, 9, 9};

// These are compared with whole tokens, so '=' cannot match the start of '==' and the order is
// free.
constexpr OperatorSpelling kAssignments[] = {
    {"=", OperatorCode::Assign},
    {"<<=", OperatorCode::ShiftLeftAssign},
    {">>=", OperatorCode::ShiftRightAssign},
    {"+=", OperatorCode::AddAssign},
    {"-=", OperatorCode::SubtractAssign},
    {"*=", OperatorCode::MultiplyAssign},
    {"/=", OperatorCode::DivideAssign},
    {"%=", OperatorCode::RemainderAssign},
    {"&=", OperatorCode::AndAssign},
    {"|=", OperatorCode::OrAssign},
    {"^=", OperatorCode::XorAssign},
};

struct ReferenceOperator {
  std::string_view name;
  OperatorCode code;
  // Arguments in the call, counting the variable on the left.
  int operands;
};
constexpr ReferenceOperator kReferenceOperators[] = {
    {"bind", OperatorCode::BindReference, 2},    {"step", OperatorCode::StepForward, 2},
    {"stepback", OperatorCode::StepBack, 2},     {"stepnext", OperatorCode::StepNext, 1},
    {"stepprev", OperatorCode::StepPrevious, 1},
};

struct RegisterName {
  std::string_view name;
  int32_t kind;
};
// Entry i belongs to spt::kValueTypeNames[i] in Primary and IsCallWord, so the order has to follow
// the value types: type 0, int, reads ResultInt.
constexpr RegisterName kRegisters[] = {
    {"ResultInt", spt::kind::ResultInt},
    {"ResultStatus", spt::kind::ResultStatus},
    {"ResultFloat", spt::kind::ResultFloat},
    {"ResultString", spt::kind::ResultString},
};

// A statement's name written where a value stands: how its result is read instead.
std::string StatementAsValue(const std::string& name, spt::StatementResult result) {
  if (result == spt::StatementResult::None) {
    return "'" + name + "' is a statement that sets no result: write it on a line of its own";
  }
  // Indexed by the number of the StatementResult. None has returned above, and typed keeps Any
  // away from the table.
  constexpr std::string_view kWrappers[] = {"", "int", "bool", "float", "string"};
  const bool typed = result != spt::StatementResult::Any;
  const std::string wrapper = typed ? std::string(kWrappers[static_cast<size_t>(result)]) : "int";
  return "'" + name + "' is a statement, not a value: read its result as " + wrapper + "(" + name +
         "(...))" + (typed ? "" : " (or bool, float, string: the type of the value it returns)") +
         ", or write it on a line of its own followed by PushResults and read " +
         (typed ? std::string(spt::ResultName(result)) : "the Result operand of that type");
}

// The position in these lists is the member number that Member stores: right is 2, y is 1.
constexpr std::string_view kRectMembers[] = {"left", "top", "right", "bottom"};
constexpr std::string_view kPointMembers[] = {"x", "y"};

ImageToken Operand(int32_t kind) {
  ImageToken t;
  t.kind = kind;
  return t;
}

}  // namespace

std::optional<int32_t> ExpressionCompiler::TypeByName(std::string_view name) {
  for (int32_t i = 0; i < spt::kValueTypeCount; ++i) {
    if (spt::kValueTypeNames[i] == name) return i;
  }
  return std::nullopt;
}

bool ExpressionCompiler::IsCallWord(std::string_view name) {
  for (const ReferenceOperator& r : kReferenceOperators) {
    if (name == r.name) return true;
  }
  // Only types with a result register can wrap a statement, so the size of kRegisters is the limit
  // and not the number of types.
  for (size_t i = 0; i < std::size(kRegisters); ++i) {
    if (name == spt::kValueTypeNames[i]) return true;
  }
  return name == "raw" || name == "local" || name == "global";
}

// Starts at the loosest level and stops at the first token that cannot continue the expression;
// the caller has to check what stands there. Tokens are added behind whatever out already holds.
// Both pointers are kept for the helpers, so out and error must stay alive during the call.
bool ExpressionCompiler::Compile(TokenList& out, std::string* error) {
  out_ = &out;
  errorOut_ = error;
  Value v;
  return Assignment(v);
}

// Looking past the end repeats the last token, so callers need no bounds check, but the token list
// must not be empty.
const AsmToken& ExpressionCompiler::Peek(size_t ahead) const {
  const size_t i = pos_ + ahead;
  return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

bool ExpressionCompiler::IsPunct(std::string_view p, size_t ahead) const {
  const AsmToken& t = Peek(ahead);
  // The kind is compared too, because a string literal can hold the same text as a punctuator.
  return t.kind == AsmTokenKind::Punct && t.text == p;
}

bool ExpressionCompiler::Accept(std::string_view p) {
  if (!IsPunct(p)) return false;
  ++pos_;
  return true;
}

bool ExpressionCompiler::Expect(std::string_view p) {
  if (Accept(p)) return true;
  return Fail("expected '" + std::string(p) + "'");
}

// Returns false so that a rule can fail in one statement. The cursor is not moved, which leaves it
// at the token at fault.
bool ExpressionCompiler::Fail(std::string message) {
  if (errorOut_) *errorOut_ = std::move(message);
  return false;
}

void ExpressionCompiler::EmitOp(int32_t op) {
  ImageToken t;
  t.op = op;
  Emit(t);
}

// Reads the left side as an ordinary binary expression and only then looks for an assignment
// operator, with v.element deciding whether the left side will do. The right side recurses into
// Assignment, so a = b = 1 emits a b 1 Assign Assign. On return v still describes the left
// variable.
bool ExpressionCompiler::Assignment(Value& v) {
  // The guard lowers depth_ again on every return, failures included.
  const DepthGuard guard(depth_);
  if (depth_ > kMaxDepth) return Fail("expression nested too deeply");
  if (!Binary(0, v)) return false;
  for (const OperatorSpelling& a : kAssignments) {
    if (!IsPunct(a.text)) continue;
    if (!v.element) return Fail("the left side of '" + std::string(a.text) + "' is no variable");
    ++pos_;
    Value right;
    if (!Assignment(right)) return false;
    EmitOp(Code(a.code));
    return true;
  }
  return true;
}

// Takes its operands from the next tighter level and loops over the operators of its own, which
// makes them left-associative: a - b - c emits a b Subtract c Subtract, and 1 + 2 * 3 emits 1 2 3
// Multiply Add. The level past the last operators goes to Unary.
bool ExpressionCompiler::Binary(int level, Value& v) {
  if (level == kBinaryLevels) return Unary(v);
  if (!Binary(level + 1, v)) return false;
  while (true) {
    const OperatorSpelling* found = nullptr;
    for (size_t i = 0; i < std::size(kBinary); ++i) {
      if (kLevelOf[i] == level && IsPunct(kBinary[i].text)) found = &kBinary[i];
    }
    if (found == nullptr) return true;
    ++pos_;
    Value right;
    if (!Binary(level + 1, right)) return false;
    EmitOp(Code(found->code));
    // The result is a computed value and no variable any more, so Assignment refuses a + b = 1.
    v = Value{};
  }
}

bool ExpressionCompiler::Unary(Value& v) {
  const DepthGuard guard(depth_);
  if (depth_ > kMaxDepth) return Fail("expression nested too deeply");
  if (Accept("!")) {
    if (!Unary(v)) return false;
    EmitOp(Code(OperatorCode::Not));
    v = Value{};
    return true;
  }
  // The sign becomes part of the literal: -5 is one operand, where the general case below would
  // emit 5, -1 and Multiply.
  if (IsPunct("-") &&
      (Peek(1).kind == AsmTokenKind::Integer || Peek(1).kind == AsmTokenKind::Float)) {
    return Postfix(v);  // a negative literal
  }
  if (Accept("-")) {
    if (!Unary(v)) return false;
    ImageToken minusOne = Operand(spt::kind::ImmediateInt);
    minusOne.intValue = -1;
    Emit(minusOne);
    EmitOp(Code(OperatorCode::Multiply));
    v = Value{};
    return true;
  }
  return Postfix(v);
}

// v stays an element after each operator, so they can be chained: x++ -- emits x Increment
// Decrement.
bool ExpressionCompiler::Postfix(Value& v) {
  if (!Primary(v)) return false;
  while (true) {
    const bool increment = IsPunct("++");
    if (!increment && !IsPunct("--")) return true;
    if (!v.element) return Fail("'++' and '--' need a variable");
    ++pos_;
    EmitOp(Code(increment ? OperatorCode::Increment : OperatorCode::Decrement));
  }
}

// The order of the tests sets which names are reserved. true, false and the result registers win
// over the resolver everywhere, while words such as bind or raw are special only before '(' and
// can otherwise name variables.
bool ExpressionCompiler::Primary(Value& v) {
  const AsmToken& t = Peek();
  if (Accept("(")) {
    // v is passed through the parentheses, so (a) = 1 is still an assignment to a variable.
    if (!Assignment(v)) return false;
    return Expect(")");
  }
  if (t.kind != AsmTokenKind::Identifier) return Literal(v);
  const std::string name = t.text;
  const bool call = IsPunct("(", 1);
  if (name == "true" || name == "false") return Literal(v);
  for (const RegisterName& r : kRegisters) {
    if (name != r.name) continue;
    ++pos_;
    Emit(Operand(r.kind));
    return true;
  }
  if (call) {
    for (const ReferenceOperator& r : kReferenceOperators) {
      if (name == r.name) return ReferenceCall(Code(r.code), r.operands, v);
    }
    if (name == "raw") return RawTokens(v);
    for (size_t i = 0; i < 4; ++i) {
      if (name == spt::kValueTypeNames[i]) {
        return StatementValue(kRegisters[i].kind, v);
      }
    }
    if (name == "local" || name == "global") {
      // Steps over the word and its '(', both already seen by the lookahead; the other call forms
      // begin the same way.
      pos_ += 2;
      const AsmToken& typeName = Peek();
      const auto type = TypeByName(typeName.text);
      if (typeName.kind != AsmTokenKind::Identifier || !type) return Fail("expected a type name");
      ++pos_;
      AsmVariable var;
      if (!Expect(",") || !Int32Literal(&var.index) || !Expect(")")) return false;
      // A kind is the base of the scope plus the type number: global(point, 0) gives 15 + 14 = 29.
      var.kind = (name == "local" ? spt::kind::LocalFirst : spt::kind::GlobalFirst) + *type;
      // There is no declaration to tell the number of dimensions, so the maximum is allowed.
      var.dimensions = spt::kMaxDimensions;
      return Variable(var, v);
    }
  }
  const auto var = resolve_(name);
  if (!var) return UnknownName(name);
  ++pos_;
  return Variable(*var, v);
}

// A name that is neither a variable nor a word of expressions: a statement written as a value
// (alone, "Random(", or with its class, "Text.BacklogCount(") says how its result is read.
bool ExpressionCompiler::UnknownName(const std::string& name) {
  std::string statement = name;
  if (IsPunct(".", 1) && Peek(2).kind == AsmTokenKind::Identifier) {
    statement += "." + Peek(2).text;
  }
  // Offset of the '(' from the cursor: 1 after a plain name, 3 after a name, a dot and a second
  // name.
  const size_t open = statement == name ? 1 : 3;
  const std::optional<int32_t> opcode = OpcodeTable::Find(statement);
  const spt::StatementInfo* info = opcode ? spt::FindStatement(*opcode) : nullptr;
  if (info == nullptr || !IsPunct("(", open)) return Fail("unknown name '" + name + "'");
  return Fail(StatementAsValue(statement, info->result));
}

// Emits the operand before looking at what follows it, and notes its position so that Subscripts
// can copy it and Member can change it in place. A position is kept because the list goes on
// growing while subscripts are compiled.
bool ExpressionCompiler::Variable(const AsmVariable& var, Value& v) {
  ImageToken t = Operand(var.kind);
  t.index = var.index;
  Emit(t);
  v.element = true;
  v.operandToken = out_->size() - 1;
  v.dimensions = var.dimensions;
  if (!Subscripts(v)) return false;
  if (IsPunct(".")) return Member(v);
  return true;
}

bool ExpressionCompiler::Subscripts(Value& v) {
  for (int32_t d = 0; IsPunct("["); ++d) {
    if (d >= v.dimensions) return Fail("too many subscripts");
    ++pos_;
    if (d > 0) {
      // Copied from the output, so the operand repeats the same kind and index and differs only in
      // its dimension.
      ImageToken again = (*out_)[v.operandToken];
      again.dimension = d;
      Emit(again);
    }
    // The index has its own Value, because it may be a variable with subscripts too, as in
    // a[b[0]], and must not disturb the state of the outer one.
    Value index;
    if (!Assignment(index) || !Expect("]")) return false;
    EmitOp(Code(OperatorCode::Subscript));
    if (d > 0) EmitOp(Code(OperatorCode::CombineIndex));
    v.subscripted = true;
  }
  return true;
}

// Adds no token. It turns the operand already in the output into a member operand, so p.y remains
// a single token with intValue 1.
bool ExpressionCompiler::Member(Value& v) {
  ++pos_;
  if (v.subscripted) return Fail("a member cannot follow a subscript (members address element 0)");
  // This reference is good only while nothing is emitted, which holds for the whole method.
  ImageToken& t = (*out_)[v.operandToken];
  // The remainder drops the scope: a global point, 29, and a local point, 14, both give 14.
  const int32_t type = t.kind % spt::kind::GlobalFirst;
  const AsmToken& name = Peek();
  if (name.kind != AsmTokenKind::Identifier) return Fail("expected a member name");
  const std::string_view* names = nullptr;
  size_t count = 0;
  if (type == static_cast<int32_t>(spt::ValueType::Rect)) {
    names = kRectMembers;
    count = std::size(kRectMembers);
  } else if (type == static_cast<int32_t>(spt::ValueType::Point)) {
    names = kPointMembers;
    count = std::size(kPointMembers);
  } else {
    return Fail("members exist only on rect and point variables");
  }
  for (size_t i = 0; i < count; ++i) {
    if (names[i] != name.text) continue;
    ++pos_;
    t.text = std::string(spt::kMemberText);
    t.intValue = static_cast<int32_t>(i);
    v.subscripted = true;  // no subscript after a member
    return true;
  }
  return Fail("unknown member '" + name.text + "'");
}

// Emits the variable, the second argument if there is one, then the operator. v keeps describing
// the first argument, so calls can nest: stepnext(stepnext(p)) emits p StepNext StepNext.
bool ExpressionCompiler::ReferenceCall(int32_t op, int operands, Value& v) {
  pos_ += 2;
  if (!Assignment(v)) return false;
  if (!v.element) return Fail("a reference operator needs a variable on its left");
  if (operands == 2) {
    Value right;
    if (!Expect(",") || !Assignment(right)) return false;
  }
  if (!Expect(")")) return false;
  EmitOp(op);
  return true;
}

// Hands the cursor to the placer just behind the '(' and expects it back at the matching ')'. The
// statement goes in front of the current one, so all this expression receives is the operand that
// reads the register.
bool ExpressionCompiler::StatementValue(int32_t registerKind, Value& v) {
  pos_ += 2;
  if (!placeStatement_) return Fail("a statement's value cannot be used here");
  std::string message;
  if (!placeStatement_(registerKind, &message)) return Fail(message);
  if (!Expect(")")) return false;
  v = Value{};
  Emit(Operand(registerKind));
  return true;
}

// Passes on the listed tokens without checking that they form an expression; raw() adds none. The
// result never counts as a variable.
bool ExpressionCompiler::RawTokens(Value& v) {
  pos_ += 2;
  v = Value{};
  if (Accept(")")) return true;
  do {
    if (!RawToken()) return false;
  } while (Accept(","));
  return Expect(")");
}

bool ExpressionCompiler::RawToken() {
  ImageToken t;
  int32_t boolValue = 0;
  int32_t floatBits = 0;
  if (!Expect("{")) return false;
  // The order here is the order in the source. The bool and the float go through integers first,
  // since their members have other types.
  int32_t* fields[] = {&t.op, &t.kind, &t.index, &t.dimension, &t.intValue, &boolValue, &floatBits};
  for (size_t i = 0; i < std::size(fields); ++i) {
    if ((i > 0 && !Expect(",")) || !Int32Literal(fields[i])) return false;
  }
  if (boolValue < 0 || boolValue > 255) return Fail("bool byte out of range");
  t.boolValue = static_cast<uint8_t>(boolValue);
  // The integer is the bit pattern of the float, copied and not converted: 0x3F800000 gives 1.0.
  std::memcpy(&t.floatValue, &floatBits, sizeof floatBits);
  if (Accept(",")) {
    if (Peek().kind != AsmTokenKind::String) return Fail("expected the token's text");
    t.text = Peek().text;
    ++pos_;
  }
  if (!Expect("}")) return false;
  Emit(t);
  return true;
}

// Keeps the low 32 bits, so unsigned notation works: 0xFFFFFFFF and -1 both store -1. A negative
// number may go down to -0x80000000.
bool ExpressionCompiler::Int32Literal(int32_t* value) {
  const bool negative = Accept("-");
  const AsmToken& t = Peek();
  if (t.kind != AsmTokenKind::Integer) return Fail("expected an integer");
  if (negative && t.intValue > 0x80000000LL) return Fail("integer out of range");
  const uint32_t bits = static_cast<uint32_t>(negative ? -t.intValue : t.intValue);
  *value = static_cast<int32_t>(bits);
  ++pos_;
  return true;
}

bool ExpressionCompiler::Literal(Value& v) {
  v = Value{};
  const AsmToken& t = Peek();
  if (t.kind == AsmTokenKind::Identifier && (t.text == "true" || t.text == "false")) {
    ImageToken b = Operand(spt::kind::ImmediateBool);
    b.boolValue = t.text == "true" ? 1 : 0;
    Emit(b);
    ++pos_;
    return true;
  }
  if (t.kind == AsmTokenKind::String) {
    ImageToken s = Operand(spt::kind::ImmediateString);
    s.text = t.text;
    Emit(s);
    ++pos_;
    return true;
  }
  // The sign is only looked at here. Int32Literal consumes it for integers, while the float branch
  // has to step over it itself.
  const bool negative = IsPunct("-");
  const AsmToken& number = Peek(negative ? 1 : 0);
  if (number.kind == AsmTokenKind::Float) {
    pos_ += negative ? 2 : 1;
    ImageToken f = Operand(spt::kind::ImmediateFloat);
    f.floatValue = static_cast<float>(negative ? -number.floatValue : number.floatValue);
    Emit(f);
    return true;
  }
  if (number.kind == AsmTokenKind::Integer) {
    ImageToken i = Operand(spt::kind::ImmediateInt);
    if (!Int32Literal(&i.intValue)) return false;
    Emit(i);
    return true;
  }
  // These tokens have no text to quote, so they get a message of their own.
  if (t.kind == AsmTokenKind::Newline || t.kind == AsmTokenKind::End) {
    return Fail("expression expected");
  }
  return Fail("unexpected '" + t.text + "' in expression");
}

}  // namespace kvr::tools
