#include "engine/script/Script.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "engine/script/Command.h"
#include "engine/script/ExpressionEvaluator.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptArithmetic.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptImageReader.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "engine/script/ShellHost.h"
#include "engine/script/ValueTypes.h"
#include "engine/script/statements/CommandStatements.h"
#include "pmx47/base/QueryMilliseconds.h"
#include "pmx47/base/TextUtil.h"

namespace {

// True when a display change, close or quit request is raised; the three flags are read without a
// branch between them.
bool RequestRaised(const ScriptRuntime& rt) {
  return (int{rt.displayChangePending.load(std::memory_order_relaxed)} |
          int{rt.closeRequest.load(std::memory_order_relaxed)} |
          int{rt.quitRequest.load(std::memory_order_relaxed)}) != 0;
}

bool PollDisplayChange() {
  ScriptRuntime& rt = Runtime();
  if (!rt.displayChangePending.load(std::memory_order_relaxed)) return false;
  rt.shell->SendDisplayChange();
  rt.displayChangePending = false;
  return true;
}

// Recognises the int form of a statement's expression and whether the run loop may run it.
void ClassifyInline(Statement& st, VariableTable& locals) {
  st.expressionForm = ExpressionEvaluator::RecognizeIntForm(st.expression);
  st.expressionForm.statement = InlineStatement::None;
  IntImmediateForm& form = st.expressionForm;
  if (!form.Valid()) return;
  if (!form.global) {
    auto& v = locals.Vars<spt::ValueType::Int>()[form.index];
    if (!v.IsReference() && !v.elements.empty() && v.elements[0]) {
      form.ownElement = v.elements[0];
    }
  }
  switch (st.opcode) {
    case spt::op::Expression:
      st.expressionForm.statement = InlineStatement::Expression;
      break;
    case spt::op::If:
    case spt::op::If2:
      st.expressionForm.statement = InlineStatement::If;
      break;
    case spt::op::IfAny:
      st.expressionForm.statement = InlineStatement::IfAny;
      break;
    case spt::op::BoolIf:
      st.expressionForm.statement = InlineStatement::BoolIf;
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Loading --------------------------------------------------------------------------------

bool Script::LoadFile(const std::string& fileName) {
  std::vector<uint8_t> image;
  if (!Runtime().source->LoadDataFile(fileName, image)) {
    loadError_ = "file not found or unreadable";
    return false;
  }
  if (!LoadImage(image, Runtime().globals, Runtime().debugMode)) return false;
  name = fileName;
  return true;
}

bool Script::LoadImage(std::span<uint8_t> image, const VariableTable& globals, bool debugMode) {
  Unload();
  loadError_.clear();
  if (image.size() < static_cast<size_t>(spt::kHeaderSize)) {
    loadError_ = "shorter than the scramble header";
    return false;
  }
  // The parameters are used, not judged: an unknown bit row leaves the bits as they are.
  (void)UnscrambleDataFile(image.data(), image.size());
  ScriptImageReader reader(globals, debugMode);
  if (!reader.Read(image.subspan(spt::kHeaderSize), *this)) {
    loadError_ = reader.Error().empty() ? "damaged image" : reader.Error();
    statements.clear();
    labels.clear();
    Clear();
    uninterruptible = unloadAfterCall = skipDebugger = false;
    return false;
  }
  for (Statement& st : statements) ClassifyInline(st, *this);
  PrepareParameters();
  PrepareFastForms(globals);
  Reset();
  current = 0;
  return true;
}

void Script::Unload() {
  if (statements.empty()) return;
  arguments.clear();
  labels.clear();
  held_.clear();
  fast_.clear();
  compiled_.clear();
  steps_.clear();
  firstArgumentForm_.clear();
  argumentForms_.clear();
  calls_.clear();
  parameters_.clear();
  entersInline_ = false;
  Clear();
  statements.clear();
  current = 0;
}

// ---- Compiled forms ---------------------------------------------------------------------------

namespace {

// An argument form that stands for an empty argument (no tokens: nothing to evaluate).
constexpr int32_t kEmptyArgument = -2;

bool ComparisonOperator(int8_t op) {
  using Op = spt::OperatorCode;
  switch (static_cast<Op>(op)) {
    case Op::Assign:
    case Op::AddAssign:
    case Op::SubtractAssign:
      return false;
    default:
      return true;
  }
}

// `x op r` as a range of x: [low, low + span], or its complement when inverted.
void ComparisonRange(int8_t op, int32_t r, int32_t& low, uint32_t& span, bool& inverted) {
  using Op = spt::OperatorCode;
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const auto range = [&](int32_t from, int32_t to, bool invert) {
    low = from;
    span = static_cast<uint32_t>(to) - static_cast<uint32_t>(from);
    inverted = invert;
  };
  switch (static_cast<Op>(op)) {
    case Op::Less:  // x < r: [min, r - 1], nothing when r is the minimum
      r == kMin ? range(kMin, kMax, true) : range(kMin, r - 1, false);
      break;
    case Op::LessEqual:
      range(kMin, r, false);
      break;
    case Op::Greater:  // x > r: [r + 1, max], nothing when r is the maximum
      r == kMax ? range(kMin, kMax, true) : range(r + 1, kMax, false);
      break;
    case Op::GreaterEqual:
      range(r, kMax, false);
      break;
    case Op::Equal:
      range(r, r, false);
      break;
    default:  // NotEqual
      range(r, r, true);
      break;
  }
}

bool InRange(int32_t x, int32_t low, uint32_t span, bool inverted) {
  return (static_cast<uint32_t>(x) - static_cast<uint32_t>(low) <= span) != inverted;
}

// A comparison of two ints as its truth table: bit 0 is its truth when the left is less, bit 1
// when both are equal, bit 2 when the left is greater.
int8_t ComparisonTable(int32_t op) {
  using Op = spt::OperatorCode;
  switch (static_cast<Op>(op)) {
    case Op::Less:
      return 0b001;
    case Op::LessEqual:
      return 0b011;
    case Op::Greater:
      return 0b100;
    case Op::GreaterEqual:
      return 0b110;
    case Op::Equal:
      return 0b010;
    default:  // NotEqual
      return 0b101;
  }
}

// `x op y` by the comparison's truth table (no branch).
bool CompareInts(int32_t x, int32_t y, int8_t table) {
  return ((table >> (int{x > y} + int{x >= y})) & 1) != 0;
}

// The variable operand of an int form: an int variable, local or global.
bool IsIntVariable(const ExpressionToken& t) {
  return t.kind == spt::LocalKind(spt::ValueType::Int) ||
         t.kind == spt::GlobalKind(spt::ValueType::Int);
}

// One of the six comparison operators (<=, >=, <, >, ==, !=).
bool IsComparison(const ExpressionToken& t) {
  using Op = spt::OperatorCode;
  return !t.IsOperand() && t.op >= static_cast<int32_t>(Op::LessEqual) &&
         t.op <= static_cast<int32_t>(Op::NotEqual);
}

bool IsOperator(const ExpressionToken& t, spt::OperatorCode op) {
  return !t.IsOperand() && t.op == static_cast<int32_t>(op);
}

// The truth of an int form as a condition of `rule` (an assignment writes its variable).
bool IntFormHolds(int32_t& x, int8_t op, int32_t r, CompiledExpression::ConditionRule rule) {
  ExpressionEvaluator::IntFormOutcome o;
  ExpressionEvaluator::ComputeIntForm(x, op, r, o);
  return ExpressionEvaluator::IntFormTruth(o, rule == CompiledExpression::ConditionRule::kBoolIf);
}

}  // namespace

void Script::PrepareFastForms(const VariableTable& globals) {
  globalsGeneration_ = globals.Generation();
  const size_t n = statements.size();
  // One more: the end, where a run of fast statements stops.
  fast_.assign(n + 1, FastStatement{});
  compiled_.clear();
  steps_.clear();
  firstArgumentForm_.assign(n, -1);
  argumentForms_.clear();
  calls_.clear();
  directs_.clear();
  for (size_t i = 0; i < n; ++i) {
    const auto& args = statements[i].arguments;
    if (args.empty()) continue;
    firstArgumentForm_[i] = static_cast<int32_t>(argumentForms_.size());
    for (const TokenList& tokens : args) {
      int32_t form = kEmptyArgument;
      if (!tokens.empty()) {
        CompiledExpression e;
        form =
            e.Compile(tokens, *this, globals, steps_) ? static_cast<int32_t>(compiled_.size()) : -1;
        if (form >= 0) compiled_.push_back(e);
      }
      argumentForms_.push_back(form);
    }
  }
  for (size_t i = 0; i < n; ++i) fast_[i] = FastFormOf(static_cast<int32_t>(i), globals);
  FuseStepsWithTests();
  for (CompiledExpression& e : compiled_) e.Attach(steps_);
  PointAtForms();
  MarkResultsTakenAtOnce();
  entersInline_ = !uninterruptible && !skipDebugger && fast_[0].kind != FastKind::kNone;
}

void Script::FuseStepsWithTests() {
  const int32_t n = StatementCount();
  for (int32_t i = 0; i + 1 < n; ++i) {
    FastStatement& step = fast_[i];
    if (step.kind != FastKind::kIntAdd || step.next != 1) continue;
    // The test right after the step (a loop that tests after its step), or at the target of a
    // jump right after it (a while or for loop whose body ends with the step).
    int32_t at = i + 1;
    if (fast_[at].kind == FastKind::kJump) at += fast_[at].next;
    const FastStatement& test = fast_[at];
    // The fused form reads the other variable once, before the step: not the stepped one.
    if ((test.kind != FastKind::kIntIf && test.kind != FastKind::kIntIfVar) ||
        test.element != step.element ||
        (test.kind == FastKind::kIntIfVar && test.bound == step.element))
      continue;
    step.kind = test.kind == FastKind::kIntIf ? FastKind::kIntAddIf : FastKind::kIntAddIfVar;
    step.op = test.op;
    step.inverted = test.inverted;
    if (test.kind == FastKind::kIntIf)
      step.range = test.range;
    else
      step.bound = test.bound;
    // The positions the test moves to, from the step (checked when the test's form was made).
    step.next = at + 1 - i;
    step.next2 = at + test.next - i;
  }
}

void Script::PointAtForms() {
  for (FastStatement& f : fast_) {
    switch (f.kind) {
      case FastKind::kExpression:
      case FastKind::kCondition:
        f.compiled = &compiled_[static_cast<size_t>(f.form)];
        break;
      case FastKind::kReturn:
        if (f.op == kReturnsIntSum) f.compiled = &compiled_[argumentForms_[f.form]];
        break;
      case FastKind::kCall:
        f.call = &calls_[static_cast<size_t>(f.form)];
        break;
      default:
        break;
    }
  }
}

void Script::MarkResultsTakenAtOnce() {
  const int32_t n = StatementCount();
  for (int32_t i = 0; i < n; ++i) {
    FastStatement& push = fast_[i];
    if (push.kind != FastKind::kPushResults || push.next <= 0) continue;
    const FastStatement& after = fast_[i + push.next];
    int32_t form = -1;
    if (after.kind == FastKind::kExpression || after.kind == FastKind::kCondition)
      form = after.form;
    else if (after.kind == FastKind::kReturn && after.immediate > 0)
      form = argumentForms_[after.form];
    push.immediate = form >= 0 && compiled_[form].TakesRecordFirst() ? 1 : 0;
  }
}

bool Script::RunsCompiled(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < fast_.size() &&
         fast_[index].kind != FastKind::kNone;
}

bool Script::ArgumentIsCompiled(int32_t index, int32_t argument) const {
  if (index < 0 || static_cast<size_t>(index) >= firstArgumentForm_.size()) return false;
  const int32_t first = firstArgumentForm_[index];
  if (first < 0 || argument < 0 ||
      static_cast<size_t>(argument) >= statements[index].arguments.size())
    return false;
  return argumentForms_[first + argument] >= 0;
}

bool Script::ArgumentsCompiled(int32_t index) const {
  const size_t n = statements[index].arguments.size();
  if (n == 0) return true;
  const int32_t first = firstArgumentForm_[index];
  for (size_t i = 0; i < n; ++i)
    if (argumentForms_[first + i] == -1) return false;
  return true;
}

void* Script::OwnElement(const ExpressionToken& token, spt::ValueType type,
                         const VariableTable& globals) {
  const bool global = token.kind == spt::GlobalKind(type);
  if (!global && token.kind != spt::LocalKind(type)) return nullptr;
  return VisitValueType(type, [&]<spt::ValueType VT>() -> void* {
    const auto& vars = (global ? globals : *this).Vars<VT>();
    if (token.index < 0 || static_cast<size_t>(token.index) >= vars.size()) return nullptr;
    return vars[static_cast<size_t>(token.index)].Own();
  });
}

bool Script::DirectForm(const Statement& st, const VariableTable& globals, FastStatement& f) {
  const ScriptRuntime::DirectStatement* direct = Runtime().FindDirectStatement(st.opcode);
  if (direct == nullptr || st.arguments.size() != direct->types.size()) return false;
  FastDirect d;
  d.run = direct->run;
  d.command = direct->command;
  d.opcode = st.opcode;
  for (size_t i = 0; i < st.arguments.size(); ++i) {
    const TokenList& tokens = st.arguments[i];
    if (tokens.size() != 1) return false;
    d.elements[i] = OwnElement(tokens[0], direct->types[i], globals);
    if (d.elements[i] == nullptr) return false;
  }
  f.kind = FastKind::kDirect;
  f.form = static_cast<int32_t>(directs_.size());
  directs_.push_back(d);
  return true;
}

bool Script::DirectServes(const ScriptRuntime& rt, const FastDirect& direct) {
  return rt.Serves(direct.opcode, direct.command);
}

int32_t* Script::OwnIntElement(const ExpressionToken& token, const VariableTable& globals) {
  const bool global = token.kind == spt::GlobalKind(spt::ValueType::Int);
  const auto& vars = (global ? globals : *this).Vars<spt::ValueType::Int>();
  if (token.index < 0 || static_cast<size_t>(token.index) >= vars.size()) return nullptr;
  return vars[static_cast<size_t>(token.index)].Own();
}

bool Script::IntStatementForm(const Statement& st, const VariableTable& globals, FastStatement& f) {
  using Op = spt::OperatorCode;
  const TokenList& tokens = st.expression;
  // `x++` and `x--` as statements: their value is not used, so they are `x += 1`, `x -= 1`.
  if (tokens.size() == 2 && IsIntVariable(tokens[0]) &&
      (IsOperator(tokens[1], Op::Increment) || IsOperator(tokens[1], Op::Decrement))) {
    f.element = OwnIntElement(tokens[0], globals);
    f.kind = FastKind::kIntAdd;
    f.immediate = IsOperator(tokens[1], Op::Increment) ? 1 : -1;
    return f.element != nullptr;
  }
  // `x += y` and `x -= y` of two int variables.
  if (tokens.size() == 3 && IsIntVariable(tokens[0]) && IsIntVariable(tokens[1]) &&
      (IsOperator(tokens[2], Op::AddAssign) || IsOperator(tokens[2], Op::SubtractAssign))) {
    f.element = OwnIntElement(tokens[0], globals);
    f.bound = OwnIntElement(tokens[1], globals);
    f.kind = IsOperator(tokens[2], Op::AddAssign) ? FastKind::kIntAddVar : FastKind::kIntSubVar;
    return f.element != nullptr && f.bound != nullptr;
  }
  const IntImmediateForm& form = st.expressionForm;
  if (!form.Valid()) return false;
  f.element = OwnIntElement(tokens[0], globals);
  if (f.element == nullptr) return false;
  f.op = form.op;
  f.immediate = form.immediate;
  switch (static_cast<Op>(form.op)) {
    case Op::Assign:
      f.kind = FastKind::kIntAssign;
      break;
    case Op::AddAssign:
      f.kind = FastKind::kIntAdd;
      break;
    case Op::SubtractAssign:  // adding the negated immediate wraps to the same value
      f.kind = FastKind::kIntAdd;
      f.immediate = static_cast<int32_t>(0u - static_cast<uint32_t>(form.immediate));
      break;
    default:  // a comparison computes nothing that stays
      f.kind = FastKind::kNext;
      break;
  }
  return true;
}

bool Script::IntConditionForm(const Statement& st, const VariableTable& globals, FastStatement& f) {
  const TokenList& tokens = st.expression;
  // An int variable compared with an int variable or an int immediate, the comparison perhaps
  // negated (`!(x < y)` is `x >= y`).
  const bool negated = tokens.size() == 4 && IsOperator(tokens[3], spt::OperatorCode::Not);
  if ((tokens.size() == 3 || negated) && IsIntVariable(tokens[0]) && IsComparison(tokens[2])) {
    const ExpressionToken& right = tokens[1];
    f.element = OwnIntElement(tokens[0], globals);
    if (IsIntVariable(right)) {
      f.kind = FastKind::kIntIfVar;
      f.bound = OwnIntElement(right, globals);
      f.op = static_cast<int8_t>(ComparisonTable(tokens[2].op) ^ (negated ? 0b111 : 0));
      return f.element != nullptr && f.bound != nullptr;
    }
    if (right.kind != spt::kind::ImmediateInt) return false;
    f.kind = FastKind::kIntIf;
    f.op = static_cast<int8_t>(tokens[2].op);
    f.immediate = right.intValue;
    ComparisonRange(f.op, f.immediate, f.range.low, f.range.span, f.inverted);
    f.inverted = f.inverted != negated;
    return f.element != nullptr;
  }
  // An assignment as the condition: its int element afterwards.
  const IntImmediateForm& form = st.expressionForm;
  if (!form.Valid() || ComparisonOperator(form.op)) return false;
  f.element = OwnIntElement(tokens[0], globals);
  f.kind = FastKind::kIntIfAssign;
  f.op = form.op;
  f.immediate = form.immediate;
  return f.element != nullptr;
}

Script::FastStatement Script::FastFormOf(int32_t index, const VariableTable& globals) {
  const Statement& st = statements[index];
  FastStatement f;
  // Every position a fast statement moves to is checked here, once.
  const auto reaches = [this, index](int64_t offset) { return IsPosition(index + offset); };
  const int32_t nextMove = st.NextMove();
  const bool noArguments = st.arguments.empty();
  // The statement's own expression compiled for a condition or an Expression statement.
  const auto compile = [&](bool condition) {
    CompiledExpression e;
    if (!e.Compile(st.expression, *this, globals, steps_)) return false;
    const int type = e.ResultType();
    if (condition && type != static_cast<int>(spt::ValueType::Int) &&
        type != static_cast<int>(spt::ValueType::Bool) &&
        type != static_cast<int>(spt::ValueType::Float))
      return false;
    f.form = static_cast<int32_t>(compiled_.size());
    compiled_.push_back(e);
    return true;
  };
  // A statement that only moves on.
  const auto onlyMoves = [](FastKind kind, int32_t offset) {
    FastStatement plain;
    plain.kind = kind;
    plain.next = offset;
    return plain;
  };
  switch (st.opcode) {
    case spt::op::Parameters:
      if (noArguments && reaches(nextMove)) f = onlyMoves(FastKind::kNext, nextMove);
      break;
    case spt::op::Pass:
      if (noArguments && reaches(1)) f = onlyMoves(FastKind::kJump, 1);
      break;
    case spt::op::Jump:
    case spt::op::Jump2:
      if (noArguments && reaches(nextMove)) f = onlyMoves(FastKind::kJump, nextMove);
      break;
    case spt::op::PushResults:
      if (noArguments && reaches(nextMove)) f = onlyMoves(FastKind::kPushResults, nextMove);
      break;
    case spt::op::Expression:
      if (!noArguments || !reaches(nextMove)) break;
      f.next = nextMove;
      if (IntStatementForm(st, globals, f)) break;
      f.kind = FastKind::kNone;  // a form that did not fit leaves nothing behind
      if (compile(false)) f.kind = FastKind::kExpression;
      break;
    case spt::op::If:
    case spt::op::If2:
    case spt::op::IfAny:
    case spt::op::BoolIf: {
      if (!noArguments || !reaches(1) || !reaches(nextMove)) break;
      using Rule = CompiledExpression::ConditionRule;
      f.rule = st.opcode == spt::op::BoolIf  ? Rule::kBoolIf
               : st.opcode == spt::op::IfAny ? Rule::kIfAny
                                             : Rule::kIf;
      f.next = nextMove;
      if (IntConditionForm(st, globals, f)) break;
      f.kind = FastKind::kNone;
      if (compile(true)) f.kind = FastKind::kCondition;
      break;
    }
    case spt::op::Call: {
      if (!reaches(nextMove) || !ArgumentsCompiled(index)) break;
      const auto& args = st.arguments;
      if (args.size() > kMaxFastArguments) break;
      if (args.empty() || args[0].size() != 1 || args[0][0].kind != spt::kind::ImmediateString)
        break;
      FastCall call;
      call.name = args[0][0].text;
      call.firstParameter = CountSplitParts(call.name, "%") + 1;
      f = onlyMoves(FastKind::kCall, nextMove);
      f.form = static_cast<int32_t>(calls_.size());
      calls_.push_back(std::move(call));
      break;
    }
    case spt::op::Return:
      if (!ArgumentsCompiled(index)) break;
      f.kind = FastKind::kReturn;
      f.form = firstArgumentForm_[index];
      f.immediate = static_cast<int32_t>(st.arguments.size());
      // The common return of one int sum, whose value needs none of the checks.
      if (f.immediate == 1 && argumentForms_[f.form] >= 0 &&
          compiled_[argumentForms_[f.form]].IsIntSum())
        f.op = kReturnsIntSum;
      else if (f.immediate == 1 && argumentForms_[f.form] >= 0 &&
               compiled_[argumentForms_[f.form]].HasFixedValue() &&
               compiled_[argumentForms_[f.form]].ResultType() ==
                   static_cast<int>(spt::ValueType::Int)) {
        f.op = kReturnsFixedInt;
        f.range.low = compiled_[argumentForms_[f.form]].FixedValue();
      }
      break;
    default:
      if (!reaches(nextMove)) break;
      if (DirectForm(st, globals, f)) {
        f.next = nextMove;
        break;
      }
      f.kind = FastKind::kNone;
      break;
  }
  return f;
}

// ---- Arguments --------------------------------------------------------------------------------

bool Script::EvaluateArguments(size_t firstArgument) {
  const auto& exprs = statements[current].arguments;
  const size_t n = exprs.size();
  if (n == 0) return false;
  arguments.resize(n);
  ScriptRuntime& rt = Runtime();
  if (rt.compiledForms) RefreshFastForms(rt.globals);
  const int32_t first = rt.compiledForms ? firstArgumentForm_[current] : -1;
  for (size_t i = firstArgument; i < n; ++i) {
    arguments[i].Clear();
    if (exprs[i].empty()) continue;
    const int32_t form = first >= 0 ? argumentForms_[first + i] : -1;
    if (form >= 0)
      compiled_[form].Evaluate(*this, arguments[i]);
    else
      ExpressionEvaluator::Evaluate(*this, arguments[i], exprs[i]);
  }
  return true;
}

const std::string& Script::FormatString(int32_t f) {
  formatBuffer.clear();
  const int64_t count = static_cast<int64_t>(arguments.size());
  if (f < 0 || f >= count) return formatBuffer;
  const std::string format = arguments[f].stringValue;
  if (format.empty()) return formatBuffer;
  if (f + 1 >= count) {
    formatBuffer = format;
    return formatBuffer;
  }
  int64_t next = f + 1;
  size_t last = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t j = i + 1;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    if (j >= format.size() || std::string_view("dxufsc").find(format[j]) == std::string_view::npos)
      continue;
    if (next >= count) FatalRuntimeError("%s", Msg(RuntimeMessage::FormatArgumentsMissing));
    const std::string_view piece(format.data() + last, j + 1 - last);
    last = j + 1;
    i = j;
    const ArgumentValue& a = arguments[next++];
    if (a.Is(spt::ValueType::Int)) {
      formatBuffer += FormatPiece(piece, FormatValue::Int(a.intValue));
    } else if (a.Is(spt::ValueType::Bool)) {
      formatBuffer += FormatPiece(piece, FormatValue::Int(a.boolValue ? 1 : 0));
    } else if (a.Is(spt::ValueType::Float)) {
      formatBuffer += FormatPiece(piece, FormatValue::Float(a.floatValue));
    } else if (const TimerValue* t = a.Element<spt::ValueType::Timer>()) {
      const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(Runtime().Tick()) -
                                                   static_cast<uint32_t>(t->start));
      formatBuffer += FormatPiece(piece, FormatValue::Int(elapsed));
    } else if (a.Is(spt::ValueType::String)) {
      formatBuffer += FormatPiece(piece, FormatValue::String(a.stringValue));
    }
  }
  if (last < format.size()) formatBuffer.append(format, last, std::string::npos);
  return formatBuffer;
}

namespace {

template <spt::ValueType VT>
void BindParameter(Variable<VT>& param, const ArgumentValue& arg) {
  using enum spt::ValueType;
  if (param.IsReference()) {
    param.SetReference(arg.VariableOf<VT>(), arg.Element<VT>());
    return;
  }
  auto* own = param.Own();
  if (own == nullptr) return;
  if constexpr (VT == Int) {
    *own = arg.intValue;
  } else if constexpr (VT == Bool) {
    own->Set(arg.boolValue ? 1 : 0);
  } else if constexpr (VT == Float) {
    *own = arg.floatValue;
  } else if constexpr (VT == String) {
    *own = arg.stringValue;
  } else if constexpr (VT == Rect || VT == Point) {
    // Without an element of the parameter's type the parameter gets the reset value.
    const auto* e = arg.Element<VT>();
    *own = e != nullptr ? *e : ElementOf<VT>{};
  }
}

}  // namespace

void Script::BindCallArguments(const std::vector<ArgumentValue>& args, bool nameIsFirst) {
  size_t position = nameIsFirst ? 0 : 1;
  const std::string_view nameText =
      position < args.size() ? std::string_view(args[position].stringValue) : std::string_view();
  position += CountSplitParts(nameText, "%") + 1;
  BindParameters(args, position);
}

void Script::BindParameters(const std::vector<ArgumentValue>& args, size_t position) {
  static const ArgumentValue kEmpty;
  for (const Parameter& p : parameters_) {
    const ArgumentValue& arg = position < args.size() ? args[position] : kEmpty;
    ++position;
    if (p.variable != nullptr) p.bind(p.variable, arg);
  }
}

void Script::PrepareParameters() {
  parameters_.clear();
  hasReferenceParameter_ = false;
  if (statements.empty()) return;
  for (const ExpressionToken& t : statements[0].expression) {
    Parameter p;
    if (t.kind >= 0 && t.kind < spt::kValueTypeCount) {
      VisitValueType(static_cast<spt::ValueType>(t.kind), [&]<spt::ValueType VT>() {
        auto& vars = Vars<VT>();
        if (t.index < 0 || t.index >= static_cast<int32_t>(vars.size())) return;
        auto& v = vars[t.index];
        p.variable = &v;
        p.bind = [](void* variable, const ArgumentValue& argument) {
          BindParameter(*static_cast<Variable<VT>*>(variable), argument);
        };
        p.own = v.Own();
        p.type = static_cast<int8_t>(VT);
        p.reference = v.IsReference();
        hasReferenceParameter_ = hasReferenceParameter_ || p.reference;
      });
    }
    parameters_.push_back(p);
  }
}

void Script::BindParameterValues(const EvaluatedArgument* args, size_t count, size_t position) {
  using VT = spt::ValueType;
  for (const Parameter& p : parameters_) {
    const EvaluatedArgument* a =
        position < count && args[position].form ? &args[position] : nullptr;
    ++position;
    if (p.own == nullptr) continue;
    // The argument's value when it has the parameter's type (as the record's field of that
    // type holds it); otherwise the parameter's empty value.
    const bool same = a != nullptr && a->form->ResultType() == p.type;
    switch (static_cast<VT>(p.type)) {
      case VT::Int:
        *static_cast<int32_t*>(p.own) = same ? a->value.i : 0;
        break;
      case VT::Bool:
        static_cast<BoolCell*>(p.own)->Set(same && (a->value.b & 0xFF) != 0 ? 1 : 0);
        break;
      case VT::Float:
        *static_cast<float*>(p.own) = same ? a->value.f : 0.0f;
        break;
      case VT::String: {
        auto& own = *static_cast<std::string*>(p.own);
        if (!same) {
          own.clear();
        } else if (const std::string* text = a->form->StringImmediate()) {
          own = *text;
        } else {
          own = *static_cast<const std::string*>(a->value.element);
        }
        break;
      }
      case VT::Rect:  // without an element of its type: the reset value
        *static_cast<Rect*>(p.own) = same && a->form->ResultIsVariable()
                                         ? *static_cast<const Rect*>(a->value.element)
                                         : Rect{};
        break;
      case VT::Point:
        *static_cast<Point*>(p.own) = same && a->form->ResultIsVariable()
                                          ? *static_cast<const Point*>(a->value.element)
                                          : Point{};
        break;
      default:
        break;
    }
  }
}

void Script::BindSwitchArguments(const std::vector<ArgumentValue>& args) {
  BindCallArguments(args, /*nameIsFirst=*/false);
  if (depth > 0) keepParameters_ = true;
}

void Script::ResetAllButParameters() {
  const auto isParameter = [this](spt::ValueType type, size_t index) {
    for (const ExpressionToken& t : statements[0].expression) {
      if (t.kind == static_cast<int32_t>(type) && t.index == static_cast<int32_t>(index))
        return true;
    }
    return false;
  };
  ForEachValueType([&]<spt::ValueType VT>() {
    auto& vars = Vars<VT>();
    for (size_t i = 0; i < vars.size(); ++i) {
      if (!isParameter(VT, i)) vars[i].Reset();
    }
  });
}

const std::vector<ArgumentValue>* Script::HeldArguments(int32_t index) const {
  for (const auto& [i, args] : held_)
    if (i == index) return &args;
  return nullptr;
}

void Script::HoldArguments(int32_t index, const std::vector<ArgumentValue>& args) {
  for (auto& [i, held] : held_) {
    if (i == index) {
      held = args;
      return;
    }
  }
  held_.emplace_back(index, args);
}

void Script::ReleaseArguments(int32_t index) {
  for (size_t k = 0; k < held_.size(); ++k) {
    if (held_[k].first == index) {
      held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(k));
      return;
    }
  }
}

// ---- Running --------------------------------------------------------------------------------

ExecuteResult Script::DispatchCommand() {
  return Runtime().CommandOf(statements[current].opcode).Execute(*this);
}

void Script::PositionError(int64_t target) const {
  FatalRuntimeError(Msg(RuntimeMessage::PositionOutOfRange), name.c_str(),
                    static_cast<int>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX)));
}

namespace {

// Why the debugger's hook is wanted now; none outside debug mode and while the debugger is
// idle (running, no breakpoints), when the hook would do nothing.
uint32_t DebuggerHookNeeds(const ScriptRuntime& rt) {
  return rt.debugMode ? rt.debugger->HookNeeds() : 0;
}

// True when the run loop has nothing to do before the next statement: running, no request
// raised, no menu or pop-up command pending, and the debugger's hook wanted as the caller
// serves it (before every statement when `stepwise`, else not at all).
bool NothingPending(const ScriptRuntime& rt, bool stepwise) {
  const uint32_t hook = DebuggerHookNeeds(rt);
  return rt.runningFlag.load(std::memory_order_relaxed) && !RequestRaised(rt) &&
         (rt.pendingMenuCommand.load(std::memory_order_relaxed) &
          rt.pendingPopupCommand.load(std::memory_order_relaxed)) < 0 &&
         !rt.door.Pending() &&
         (stepwise ? (hook & ScriptDebugger::kHookEveryStatement) != 0 : hook == 0);
}

}  // namespace

Script::FastRun Script::RunFastStatements(const ScriptRuntime& rt, ExecuteResult& result) {
  RefreshFastForms(rt.globals);
  const FastStatement& at = fast_[current];
  // A direct statement whose command was replaced since goes through the command table.
  if (at.kind == FastKind::kNone ||
      (at.kind == FastKind::kDirect && !DirectServes(rt, directs_[at.form])))
    return FastRun::kNone;
  // A debugger that stops at statements sees every one: one statement a turn of the loop. An
  // idle one costs nothing here: the loop runs as outside debug mode.
  return (DebuggerHookNeeds(rt) & ScriptDebugger::kHookEveryStatement) != 0
             ? RunFastLoop<true>(rt, result)
             : RunFastLoop<false>(rt, result);
}

// Requests (and whether the debugger needs its hook now) are looked at when the position first
// moves back and then on every 16th move back (every loop comes by one; a run that stops here
// goes back through the run loop, which looks at them before each statement). The position
// stays in a register; `current` is set before the statements that can fail or run other
// scripts (errors and the debugger report it), and when the run stops.
const Script::FastStatement* Script::StepOnly(const FastStatement* pos) {
  *pos->element = arith::AddWrap(*pos->element, pos->immediate);
  return pos + 1;
}

template <typename Holds>
const Script::FastStatement* Script::StepAndTest(const FastStatement* pos, int& untilLook,
                                                 Holds holds) {
  const FastStatement& f = *pos;
  int32_t x = *f.element;
  for (;;) {
    x = arith::AddWrap(x, f.immediate);
    // A branch rather than a select: the next statement's address then does not wait for the
    // variable (loop tests are well predicted).
    int32_t offset = f.next2;
    if (__builtin_expect(holds(x), 0)) offset = f.next;
    if (offset != 0 || untilLook == 1) {
      *f.element = x;
      return pos + offset;
    }
    --untilLook;
  }
}

template <bool kStepwise>
Script::FastRun Script::RunFastLoop(const ScriptRuntime& rt, ExecuteResult& result) {
  // Threaded as compiled expressions are: each statement's handler goes straight on to the next
  // statement's, so that each has a jump of its own for the processor to predict.
  static void* const kHandlers[] = {
#define KVR_FAST_HANDLER(kind) &&Run_##kind,
      KVR_FAST_KINDS(KVR_FAST_HANDLER)
#undef KVR_FAST_HANDLER
  };
  // The script whose statements run: this one, or (outside a stepwise run) a script that a fast
  // call entered without a frame of its own, as Run would have entered it; `inlined` such runs
  // are open, each one's caller below it on the call stack.
  Script* self = this;
  int inlined = 0;
  const FastStatement* first = fast_.data();
  // Where the innermost entered runs return to, kept here: read back from the call stack and
  // the caller's position, the return would wait for a chain of loads before its next statement.
  struct ReturnPoint {
    Script* caller;
    const FastStatement* first;
    const FastStatement* call;  // the caller's call statement
    const FastStatement* next;  // the statement after it
  };
  constexpr int kKeptReturns = 8;
  ReturnPoint returns[kKeptReturns];
  // Where `at` is: the index of its statement in `self`.
#define INDEX(at) static_cast<int32_t>((at)-first)
  const FastStatement* pos = first + current;
  const FastStatement* next = pos;
  constexpr int kLookEvery = 16;
  int untilLook = 1;
  // The statement at hand.
#define F (*pos)
  // On to `next`. A stepwise run stops for the run loop's looks or calls the debugger's hook
  // before each statement; a run as fast as outside debug mode looks at the requests on every
  // 16th move back.
#define NEXT_STATEMENT()                                                           \
  do {                                                                             \
    if constexpr (kStepwise) {                                                     \
      current = INDEX(next);                                                       \
      if (next->kind == FastKind::kNone || !NothingPending(rt, /*stepwise=*/true)) \
        return FastRun::kMoved;                                                    \
      DebuggerHook();                                                              \
    } else if (next <= pos && --untilLook == 0) {                                  \
      goto look;                                                                   \
    }                                                                              \
    pos = next;                                                                    \
    goto* kHandlers[static_cast<int>(pos->kind)];                                  \
  } while (false)
  goto* kHandlers[static_cast<int>(pos->kind)];
look:
  __attribute__((unused));
  untilLook = kLookEvery;
  if (!NothingPending(rt, /*stepwise=*/false)) {
    self->current = INDEX(next);
    goto moved;
  }
  pos = next;
  goto* kHandlers[static_cast<int>(pos->kind)];
moved:  // self goes on in the run loop from its current statement
  if (inlined != 0) return FinishInlinedRuns(self, inlined, /*goOn=*/true, result);
  return FastRun::kMoved;
ended:  // self's run ended with `result`
  if (inlined != 0) return FinishInlinedRuns(self, inlined, /*goOn=*/false, result);
  return FastRun::kEnded;
Run_kNone:  // also the end of the script
  // An entered run that reaches its end returns, as its run loop would have returned there.
  if (!kStepwise && inlined != 0 && pos == first + self->StatementCount()) goto leaveInlined;
  self->current = INDEX(pos);
  goto moved;
Run_kNext:
Run_kJump:
  next = pos + F.next;
  NEXT_STATEMENT();
Run_kIntAssign:
  *F.element = F.immediate;
  next = pos + F.next;
  NEXT_STATEMENT();
Run_kIntAdd:
  *F.element = arith::AddWrap(*F.element, F.immediate);
  next = pos + F.next;
  NEXT_STATEMENT();
Run_kIntAddVar:
  *F.element = arith::AddWrap(*F.element, *F.bound);
  next = pos + F.next;
  NEXT_STATEMENT();
Run_kIntSubVar:
  *F.element = arith::SubWrap(*F.element, *F.bound);
  next = pos + F.next;
  NEXT_STATEMENT();
Run_kIntIf:
  next = InRange(*F.element, F.range.low, F.range.span, F.inverted) ? pos + 1 : pos + F.next;
  NEXT_STATEMENT();
Run_kIntIfVar:
  next = CompareInts(*F.element, *F.bound, F.op) ? pos + 1 : pos + F.next;
  NEXT_STATEMENT();
Run_kIntIfAssign:
  next = IntFormHolds(*F.element, F.op, F.immediate, F.rule) ? pos + 1 : pos + F.next;
  NEXT_STATEMENT();
  // The debugger sees a step's test (and a jump to it) as statements of their own: a stepwise
  // run goes on to the statement after the step.
Run_kIntAddIf:
  next = kStepwise ? StepOnly(pos) : StepAndTest(pos, untilLook, [&f = F](int32_t x) {
    return InRange(x, f.range.low, f.range.span, f.inverted);
  });
  NEXT_STATEMENT();
Run_kIntAddIfVar:
  next = kStepwise ? StepOnly(pos)
                   : StepAndTest(pos, untilLook, [&f = F, bound = *F.bound](int32_t x) {
                       return CompareInts(x, bound, f.op);
                     });
  NEXT_STATEMENT();
Run_kExpression:
  self->current = INDEX(pos);
  F.compiled->Run(*self);
  next = pos + F.next;
  NEXT_STATEMENT();
Run_kCondition:
  self->current = INDEX(pos);
  next = F.compiled->Condition(*self, F.rule) ? pos + 1 : pos + F.next;
  NEXT_STATEMENT();
Run_kPushResults:
  self->current = INDEX(pos);
  // The statement after it, which takes the record back first, runs next: at once here, while a
  // stepwise run may stop between the two.
  if (!kStepwise && F.immediate != 0)
    Runtime().stateStack.PushForNextPop();
  else
    Runtime().stateStack.Push();
  next = pos + F.next;
  NEXT_STATEMENT();
Run_kDirect : {
  const FastDirect& direct = self->directs_[static_cast<size_t>(F.form)];
  self->current = INDEX(pos);
  if (!DirectServes(rt, direct)) goto moved;
  direct.run(direct.elements.data());
  next = pos + F.next;
  NEXT_STATEMENT();
}
Run_kCall : {
  self->current = INDEX(pos);
  next = pos + F.next;
  Script& callee = self->BindFastCall(*F.call);
  if (!kStepwise && callee.EntersInline(rt)) {
    // The callee's run starts here, as RunCalled would start it.
    callee.EnterRunKeepingFlags(Runtime());
    callee.current = 0;
    if (inlined < kKeptReturns) returns[inlined] = {self, first, pos, next};
    ++inlined;
    self = &callee;
    first = self->fast_.data();
    pos = first;
    goto* kHandlers[static_cast<int>(pos->kind)];
  }
  if (!FinishFastCall(callee, result)) goto ended;
}
  // The called script may have stopped in the debugger, which now wants the hook before the
  // caller's next statement (a step, a breakpoint set meanwhile; a stepwise run asks anyway), or
  // may have replaced the global table that the forms point into: the run loop looks at the
  // next statement.
  if ((!kStepwise && DebuggerHookNeeds(rt) != 0) ||
      rt.globals.Generation() != self->globalsGeneration_) {
    self->current = INDEX(next);
    goto moved;
  }
  NEXT_STATEMENT();
Run_kReturn:
  self->current = INDEX(pos);
  self->ReturnFast(F);
  result = ExecuteResult::Return;
  if (kStepwise || inlined == 0) return FastRun::kEnded;
leaveInlined : {
  // The entered run returns to its caller, whose call statement is its current one.
  Script& callee = *self;
  --inlined;
  if (inlined < kKeptReturns) {
    const ReturnPoint& back = returns[inlined];
    self = back.caller;
    first = back.first;
    pos = back.call;
    next = back.next;
  } else {
    self = rt.callStack.Caller();
    first = self->fast_.data();
    pos = first + self->current;
    next = pos + F.next;
  }
  result = callee.LeaveReturnedRun();
  if (result != ExecuteResult::Return) goto ended;
  // Nothing that a call's return in a frame of its own looks for (below) can have happened: the
  // entered run ran fast statements alone, and a call among them in a frame of its own looked
  // after its return itself.
  NEXT_STATEMENT();
}
#undef F
#undef INDEX
#undef NEXT_STATEMENT
}

void Script::PlanCall(FastCall& call, const Script& callee) const {
  call.words.clear();
  call.plan.clear();
  call.planGlobals = kNoPlan;
  if (callee.hasReferenceParameter_) return;
  const size_t n = statements[current].arguments.size();
  const int32_t first = firstArgumentForm_[current];
  for (size_t i = 1; i < n; ++i) {
    const int32_t form = argumentForms_[first + i];
    if (form == kEmptyArgument) continue;
    const CompiledExpression& e = compiled_[form];
    if (!e.HasFixedValue() && e.FixedElement() == nullptr && e.StringImmediate() == nullptr) return;
  }
  using VT = spt::ValueType;
  using Bind = FastCall::Bind;
  static constexpr int32_t kZero = 0;  // an int's and a float's empty value
  size_t position = call.firstParameter;
  for (const Parameter& p : callee.parameters_) {
    const int32_t form = position < n ? argumentForms_[first + position] : kEmptyArgument;
    ++position;
    if (p.own == nullptr) continue;
    // The argument's value when it has the parameter's type, otherwise the empty value.
    const CompiledExpression* e = form != kEmptyArgument && compiled_[form].ResultType() == p.type
                                      ? &compiled_[form]
                                      : nullptr;
    const void* element = e != nullptr ? e->FixedElement() : nullptr;
    if (p.type == static_cast<int8_t>(VT::Int) || p.type == static_cast<int8_t>(VT::Float)) {
      const void* value = e == nullptr ? &kZero : element ? element : e->FixedValueBits();
      call.words.push_back({p.own, value});
      continue;
    }
    Bind b;
    b.own = p.own;
    b.source = e != nullptr && e->StringImmediate() ? e->StringImmediate() : element;
    switch (static_cast<VT>(p.type)) {
      case VT::Bool:
        b.how = b.source ? Bind::kCopyBool : Bind::kBool;
        b.value = e != nullptr && (e->FixedValue() & 0xFF) != 0 ? 1 : 0;
        break;
      case VT::String:
        b.how = e ? Bind::kCopyString : Bind::kClearString;
        break;
      case VT::Rect:  // without an element of its type: the reset value
        b.how = b.source ? Bind::kCopyRect : Bind::kClearRect;
        break;
      case VT::Point:
        b.how = b.source ? Bind::kCopyPoint : Bind::kClearPoint;
        break;
      default:
        continue;
    }
    call.plan.push_back(b);
  }
  call.planGlobals = globalsGeneration_;
}

[[gnu::always_inline]] inline void Script::BindPlannedOthers(const FastCall& call) {
  using Bind = FastCall::Bind;
  for (const Bind& b : call.plan) {
    switch (b.how) {
      case Bind::kBool:  // a bool's cell
        *static_cast<int32_t*>(b.own) = b.value;
        break;
      case Bind::kCopyBool:
        static_cast<BoolCell*>(b.own)->Set(static_cast<const BoolCell*>(b.source)->Get() != 0 ? 1
                                                                                              : 0);
        break;
      case Bind::kClearString:
        static_cast<std::string*>(b.own)->clear();
        break;
      case Bind::kCopyString:
        *static_cast<std::string*>(b.own) = *static_cast<const std::string*>(b.source);
        break;
      case Bind::kCopyRect:
        *static_cast<Rect*>(b.own) = *static_cast<const Rect*>(b.source);
        break;
      case Bind::kCopyPoint:
        *static_cast<Point*>(b.own) = *static_cast<const Point*>(b.source);
        break;
      case Bind::kClearRect:
        *static_cast<Rect*>(b.own) = Rect{};
        break;
      case Bind::kClearPoint:
        *static_cast<Point*>(b.own) = Point{};
        break;
    }
  }
}

inline Script& Script::BindFastCall(FastCall& call) {
  // A plan holds for the globals it was made against (none: 0, no table's generation) and the
  // callee found while the script table had the generation it has.
  if (call.planGlobals == globalsGeneration_ && call.generation == Runtime().scripts.Generation()) {
    // Arguments that run nothing and cannot fail: the callee is the one found before.
    Script& known = *call.script;
    if (known.depth != 0) FatalRuntimeError("%s", Msg(RuntimeMessage::RecursiveCall));
    CopyWords(call.words.data(), call.words.size());
    if (!call.plan.empty()) BindPlannedOthers(call);
    return known;
  }
  return BindFastCallEvaluated(call);
}

// In order (a parameter named twice takes the last), without a loop for up to six.
[[gnu::always_inline]] inline void Script::CopyWords(const FastCall::Word* words, size_t n) {
  const FastCall::Word* const end = words + n;
  const auto copy = [](const FastCall::Word& w) { std::memcpy(w.own, w.source, sizeof(int32_t)); };
  switch (n) {
    case 6:
      copy(end[-6]);
      [[fallthrough]];
    case 5:
      copy(end[-5]);
      [[fallthrough]];
    case 4:
      copy(end[-4]);
      [[fallthrough]];
    case 3:
      copy(end[-3]);
      [[fallthrough]];
    case 2:
      copy(end[-2]);
      [[fallthrough]];
    case 1:
      copy(end[-1]);
      [[fallthrough]];
    case 0:
      return;
    default:
      for (; words != end; ++words) copy(*words);
  }
}

Script& Script::BindFastCallEvaluated(FastCall& call) {
  ScriptRuntime& rt = Runtime();
  // Every argument evaluated first, in order (the name, a string immediate, needs nothing).
  const size_t n = statements[current].arguments.size();
  const int32_t first = firstArgumentForm_[current];
  std::array<EvaluatedArgument, kMaxFastArguments> values;
  for (size_t i = 1; i < n; ++i) {
    const int32_t form = argumentForms_[first + i];
    values[i].form = nullptr;
    if (form < 0) continue;  // an empty argument
    const CompiledExpression& e = compiled_[form];
    if (e.Value(*this, values[i].value)) values[i].form = &e;
  }
  Script* callee = call.script;
  if (callee == nullptr || call.generation != rt.scripts.Generation()) {
    callee = rt.scripts.Load(call.name);
    call.script = callee;
    call.generation = rt.scripts.Generation();
    call.planGlobals = kNoPlan;
  }
  if (callee->depth != 0) FatalRuntimeError("%s", Msg(RuntimeMessage::RecursiveCall));
  if (call.planGlobals != globalsGeneration_) PlanCall(call, *callee);
  if (callee->hasReferenceParameter_) {
    // A reference parameter binds to the argument record's element: the records are made.
    arguments.resize(n);
    for (size_t i = 1; i < n; ++i) {
      arguments[i].Clear();
      if (values[i].form != nullptr) values[i].form->Store(values[i].value, arguments[i]);
    }
    callee->BindParameters(arguments, call.firstParameter);
  } else {
    callee->BindParameterValues(values.data(), n, call.firstParameter);
  }
  return *callee;
}

bool Script::FinishFastCall(Script& callee, ExecuteResult& result) {
  callee.current = 0;
  const ExecuteResult r = callee.RunCalled();
  if (callee.unloadAfterCall) Runtime().scripts.Erase(&callee);
  if (r == ExecuteResult::Return) return true;
  result = r;
  return false;
}

inline bool Script::EntersInline(const ScriptRuntime& rt) {
  if (!entersInline_ || !rt.runningFlag.load(std::memory_order_relaxed) ||
      DebuggerHookNeeds(rt) != 0)
    return false;
  RefreshFastForms(rt.globals);
  return entersInline_;
}

inline ExecuteResult Script::LeaveEnteredRun(ExecuteResult result) {
  ScriptRuntime& rt = Runtime();
  result = LeaveRun(rt, RunFlags{}, result);
  if (unloadAfterCall) rt.scripts.Erase(this);
  return result;
}

inline ExecuteResult Script::LeaveReturnedRun() {
  ScriptRuntime& rt = Runtime();
  // Only fast statements ran: no flag was changed and no argument held. What remains of a run's
  // end is the locals' reset and the frame, unless the run is over, a profile is kept or a switch
  // bound parameters to keep.
  if (!rt.runningFlag.load(std::memory_order_relaxed) || rt.debugMode || keepParameters_ ||
      unloadAfterCall) [[unlikely]]
    return LeaveEnteredRun(ExecuteResult::Return);
  Reset();
  --depth;
  rt.callStack.Pop();
  return ExecuteResult::Return;
}

Script::FastRun Script::FinishInlinedRuns(Script* self, int inlined, bool goOn,
                                          ExecuteResult& result) {
  ScriptRuntime& rt = Runtime();
  for (; inlined > 0; --inlined) {
    if (goOn) result = self->RunStatements(rt);
    Script* const caller = rt.callStack.Caller();
    result = self->LeaveEnteredRun(result);
    self = caller;
    // The caller goes on after its call, or its run ends as the called run ended.
    goOn = result == ExecuteResult::Return;
    if (goOn) self->MoveNext();
  }
  return goOn ? FastRun::kMoved : FastRun::kEnded;
}

// Inline in the run loop: a call's return is as frequent as its call. Only the int sum's return
// is inline, so that the run loop's frequent code stays within a few pages (see RunFastLoop).
[[gnu::always_inline]] inline void Script::ReturnFast(const FastStatement& f) {
  if (f.op == kReturnsIntSum) {
    Runtime().stateStack.current.SetReturnedInt(f.compiled->IntSum());
    return;
  }
  if (f.op == kReturnsFixedInt) {
    Runtime().stateStack.current.SetReturnedInt(f.range.low);
    return;
  }
  if (f.immediate != 0) ReturnFastValue(f);
}

void Script::ReturnFastValue(const FastStatement& f) {
  const int32_t* const forms = argumentForms_.data() + f.form;
  // Only the first argument is returned; the others are evaluated for their effects, after it.
  int type = -1;
  CompiledExpression::Register value{};
  const std::string* text = nullptr;
  if (forms[0] >= 0) {
    const CompiledExpression& e = compiled_[forms[0]];
    if (e.Value(*this, value)) {
      type = e.ResultType();
      if (type == static_cast<int>(spt::ValueType::String))
        text = e.StringImmediate() ? e.StringImmediate()
                                   : static_cast<const std::string*>(value.element);
    }
  }
  for (int32_t i = 1; i < f.immediate; ++i) {
    CompiledExpression::Register unused;
    if (forms[i] >= 0) (void)compiled_[forms[i]].Value(*this, unused);
  }
  Runtime().stateStack.current.SetReturned(type, value.i, (value.b & 0xFF) != 0, value.f, text);
}

void Script::MoveNext() {
  current += statements[current].NextMove();
}

inline void Script::EnterRunKeepingFlags(ScriptRuntime& rt) {
  if (rt.debugMode)
    BeginProfile();
  else
    profiling = false;
  if (!rt.callStack.Push(this)) FatalRuntimeError("%s", Msg(RuntimeMessage::CallStackOverflow));
  ++depth;
}

inline Script::RunFlags Script::EnterRun(ScriptRuntime& rt) {
  EnterRunKeepingFlags(rt);
  // The flags are written only when they change (a store to an atomic costs a fence).
  RunFlags saved;
  saved.uninterruptible = rt.uninterruptible.load(std::memory_order_relaxed);
  if (!saved.uninterruptible && uninterruptible) rt.uninterruptible = true;
  saved.debugStep = rt.debugStepEnabled.load(std::memory_order_relaxed);
  if (saved.debugStep && skipDebugger) rt.debugStepEnabled = false;
  return saved;
}

ExecuteResult Script::RunStatements(ScriptRuntime& rt) {
  ExecuteResult result = ExecuteResult::Return;
  while (rt.runningFlag.load(std::memory_order_relaxed)) {
    // The requests are read together (one branch) and handled in order when any is raised.
    if (RequestRaised(rt) && !rt.uninterruptible.load(std::memory_order_relaxed)) {
      if (PollDisplayChange()) continue;
      if (rt.closeRequest.load(std::memory_order_relaxed) && HandleCloseRequest()) continue;
      if (rt.quitRequest.load(std::memory_order_relaxed)) {
        rt.runningFlag = false;
        continue;
      }
    }
    if (AtEnd()) {
      result = ExecuteResult::Return;
      break;
    }
    if (rt.door.Pending() && rt.door.ServeBetweenStatements() == ExecuteResult::SwitchScript) {
      result = ExecuteResult::SwitchScript;
      break;
    }
    // Both ids are negative (no command pending) exactly when their AND is negative. Pop-up
    // choices are served first.
    if ((rt.pendingMenuCommand.load(std::memory_order_relaxed) &
         rt.pendingPopupCommand.load(std::memory_order_relaxed)) >= 0 &&
        ((rt.pendingPopupCommand.load(std::memory_order_relaxed) >= 0 &&
          RunPendingPopupCommand() == ExecuteResult::SwitchScript) ||
         (rt.pendingMenuCommand.load(std::memory_order_relaxed) >= 0 &&
          RunPendingMenuCommand() == ExecuteResult::SwitchScript))) {
      result = ExecuteResult::SwitchScript;
      break;
    }
    if (DebuggerHookNeeds(rt) != 0) DebuggerHook();
    if (static_cast<size_t>(current) < fast_.size() && fast_[current].kind != FastKind::kNone &&
        rt.compiledForms &&
        rt.commandTable[static_cast<size_t>(spt::CommandClass::Global)] == rt.stockGlobalCommand) {
      const FastRun run = RunFastStatements(rt, result);
      if (run == FastRun::kEnded) break;
      if (run == FastRun::kMoved) {
        result = ExecuteResult::Stay;
        continue;  // the positions moved to were checked at load
      }
    }
    const Statement& st = statements[current];
    result = rt.CommandOf(st.opcode).Execute(*this);
    if (result == ExecuteResult::Stay) {
      // The common case after a jump: nothing to do but the position check below.
    } else if (result == ExecuteResult::Unhandled || result == ExecuteResult::Continue ||
               result == ExecuteResult::Next) {
      MoveNext();
    } else if (result == ExecuteResult::Return || result == ExecuteResult::SwitchScript ||
               result == ExecuteResult::Stop) {
      break;
    } else if (result == ExecuteResult::Interrupt) {
      result = ExecuteResult::Return;
      break;
    }
    // Positions that statements set are checked here, once for every kind of jump.
    if (static_cast<uint32_t>(current) > static_cast<uint32_t>(StatementCount()))
      FatalRuntimeError(Msg(RuntimeMessage::PositionOutOfRange), name.c_str(), current);
  }

  return result;
}

inline ExecuteResult Script::LeaveRun(ScriptRuntime& rt, RunFlags saved, ExecuteResult result) {
  if (!saved.uninterruptible && uninterruptible) rt.uninterruptible = false;
  if (saved.debugStep && skipDebugger) rt.debugStepEnabled = true;
  if (!rt.runningFlag) {
    if (!rt.endNotified) {
      rt.endNotified = true;
      rt.debugger->NotifyEnd();
    }
    result = ExecuteResult::Stop;
  }
  if (keepParameters_ && result == ExecuteResult::SwitchScript) {
    ResetAllButParameters();
  } else {
    Reset();
  }
  keepParameters_ = false;
  held_.clear();
  if (rt.debugMode) EndProfile(result);
  --depth;
  rt.callStack.Pop();
  return result;
}

ExecuteResult Script::Run() {
  ScriptRuntime& rt = Runtime();
  const RunFlags saved = EnterRun(rt);
  return LeaveRun(rt, saved, RunStatements(rt));
}

ExecuteResult Script::RunCalled() {
  ScriptRuntime& rt = Runtime();
  const RunFlags saved = EnterRun(rt);
  ExecuteResult result = ExecuteResult::Return;
  const bool ended = rt.runningFlag.load(std::memory_order_relaxed) && DebuggerHookNeeds(rt) == 0 &&
                     RunFastStatements(rt, result) == FastRun::kEnded;
  return LeaveRun(rt, saved, ended ? result : RunStatements(rt));
}

bool Script::HandleCloseRequest() {
  ScriptRuntime& rt = Runtime();
  if (!rt.closeRequest.load(std::memory_order_relaxed)) return false;
  // Once the end is asked for from outside (a signal), a close needs no answer: a confirmation
  // still open goes with the window.
  if (rt.endRequested.load(std::memory_order_relaxed)) {
    rt.quitConfirmPosted = false;
    rt.closeRequest = false;
    return true;
  }
  if (!rt.exitFunctionName.empty()) {
    if (rt.exitFunctionScript) return false;
    Script* exitScript = rt.scripts.Find(ScriptTable::KeyOf(rt.exitFunctionName));
    if (!exitScript) FatalRuntimeError("%s", Msg(RuntimeMessage::ExitFunctionLoadFailed));
    rt.exitFunctionScript = exitScript;
    if (exitScript->depth == 0) {
      exitScript->current = 0;
      // Its result is not used: a switch it asked for is dropped, and a stop ends the scripts
      // through the running flag.
      if (exitScript->Run() == ExecuteResult::SwitchScript) rt.DropPendingSwitch();
    }
    rt.exitFunctionScript = nullptr;
    rt.closeRequest = false;
    return true;
  }
  if (rt.quitConfirmPosted) {
    if (rt.quitConfirmShowing) {
      rt.door.WaitFor(std::chrono::milliseconds(100));
      rt.shell->PresentFrame();
      return true;
    }
    rt.quitConfirmPosted = false;
    rt.closeRequest = false;
    return true;
  }
  // The flag is raised here, before the request goes out, so an answer that comes at once is
  // never missed.
  rt.quitConfirmShowing = true;
  rt.quitConfirmPosted = true;
  rt.shell->PostConfirmQuit(rt.quitConfirmShowing);
  return true;
}

ExecuteResult Script::RunPendingMenuCommand() {
  ScriptRuntime& rt = Runtime();
  const int32_t id = rt.pendingMenuCommand.load(std::memory_order_relaxed);
  if (id < 0 || rt.menuCommandRunning) return ExecuteResult::Next;
  rt.unservedMenuCommand = -1;
  Script* s = rt.menuScriptFor ? rt.menuScriptFor(id) : nullptr;
  ExecuteResult r = ExecuteResult::Next;
  if (s == nullptr) {
    // No function: the choice waits for the menu statements to read it.
    rt.unservedMenuCommand = id;
  } else if (s->depth == 0) {
    // A function that is already running is not entered a second time.
    rt.menuCommandRunning = true;
    s->current = 0;
    r = s->Run();
    rt.menuCommandRunning = false;
  }
  // A choice made while the function ran stays pending.
  int32_t served = id;
  rt.pendingMenuCommand.compare_exchange_strong(served, -1);
  return r;
}

ExecuteResult Script::RunPendingPopupCommand() {
  ScriptRuntime& rt = Runtime();
  const int32_t id = rt.pendingPopupCommand.load(std::memory_order_relaxed);
  if (id < 0 || rt.popupCommandRunning) return ExecuteResult::Next;
  rt.unservedPopupCommand = -1;
  Script* s = rt.popupScriptFor ? rt.popupScriptFor(id) : nullptr;
  ExecuteResult r = ExecuteResult::Next;
  if (s == nullptr) {
    // No function: the choice waits for the pop-up statements to read it, as a menu-bar choice
    // does; otherwise an item without a function could never be chosen.
    rt.unservedPopupCommand = id;
  } else if (s->depth == 0) {
    rt.popupCommandRunning = true;
    s->current = 0;
    r = s->Run();
    rt.popupCommandRunning = false;
  }
  // A choice made while the function ran stays pending.
  int32_t served = id;
  rt.pendingPopupCommand.compare_exchange_strong(served, -1);
  return r;
}

void Script::DebuggerHook() {
  ScriptRuntime& rt = Runtime();
  if (!rt.debugMode || !rt.debugStepEnabled.load(std::memory_order_relaxed)) return;
  rt.debugger->OnStatement(*this);
}

void Script::BeginProfile() {
  profiling = false;
  ScriptRuntime& rt = Runtime();
  if (!rt.debugMode || !rt.profilerEnabled.load(std::memory_order_relaxed)) return;
  profiling = true;
  profileStart = QueryMilliseconds();
}

void Script::EndProfile(ExecuteResult result) {
  ScriptRuntime& rt = Runtime();
  if (!rt.debugMode) return;
  if (result == ExecuteResult::Stop) rt.profilerEnabled = false;
  if (!rt.profilerEnabled || !profiling) return;
  profileEnd = QueryMilliseconds();
  const std::string caller =
      rt.callStack.size() >= 2 && rt.callStack.Caller() ? rt.callStack.Caller()->name : "";
  rt.debugger->RecordProfile(name, caller, profileEnd - profileStart);
}
