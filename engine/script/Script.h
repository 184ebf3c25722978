#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/script/ArgumentValue.h"
#include "engine/script/CompiledExpression.h"
#include "engine/script/ExecuteResult.h"
#include "engine/script/Statement.h"
#include "engine/script/VariableTable.h"

class Command;
class ScriptRuntime;

// One loaded script function: its compiled statements and labels, its local variables (the
// table it derives from) and its execution frame (current statement, run depth, the current
// statement's evaluated arguments and the format buffer). Script thread only.
class Script : public VariableTable {
 public:
  // The most arguments a direct statement (ScriptRuntime::DirectStatement) takes.
  static constexpr size_t kMaxDirectArguments = 2;

  bool profiling = false;
  double profileStart = 0.0;
  double profileEnd = 0.0;
  int32_t depth = 0;
  std::vector<int32_t> labels;
  bool uninterruptible = false;
  bool unloadAfterCall = false;
  bool skipDebugger = false;
  std::vector<Statement> statements;
  int32_t current = 0;  // index into statements; StatementCount() is the end
  std::string name;
  std::vector<ArgumentValue> arguments;
  std::string formatBuffer;

  Script() = default;
  ~Script() { Unload(); }

  // Loads the image named `name` through the runtime's script source. False when the file cannot
  // be read or its image is damaged (LoadError() says why).
  [[nodiscard]] bool LoadFile(const std::string& name);
  // Unscrambles the image in place and parses it. `globals` is the table global operands must
  // name; `debugMode` says whether statements carry their 32-byte texts.
  [[nodiscard]] bool LoadImage(std::span<uint8_t> image, const VariableTable& globals,
                               bool debugMode);
  const std::string& LoadError() const { return loadError_; }
  void Unload();

  int32_t StatementCount() const { return static_cast<int32_t>(statements.size()); }
  bool AtEnd() const { return current >= StatementCount(); }
  const Statement& CurrentStatement() const { return statements[current]; }
  // Stored line of the current statement (0 when at the end).
  int32_t CurrentLine() const { return AtEnd() ? 0 : statements[current].line; }
  // True when `index` names a statement or the end.
  bool IsPosition(int64_t index) const { return index >= 0 && index <= StatementCount(); }
  // Moves `offset` statements from the current one; a target outside the script is fatal.
  void MoveBy(int64_t offset) {
    const int64_t target = int64_t{current} + offset;
    if (!IsPosition(target)) [[unlikely]]
      PositionError(target);
    current = static_cast<int32_t>(target);
  }

  ExecuteResult Run();
  // The run of a fast call's callee: as Run, but while the debugger needs no hook its fast
  // statements start at once, as the caller's went on: the requests are looked at where they
  // stop or move back.
  ExecuteResult RunCalled();
  ExecuteResult DispatchCommand();
  // Evaluates the current statement's argument expressions into `arguments`; false when the
  // statement has none (the list is left as it was). From `first` on: the ones before it keep
  // what they held.
  bool EvaluateArguments(size_t first = 0);
  // Formats argument f's string with the arguments after it into formatBuffer.
  const std::string& FormatString(int32_t f);
  // Binds the caller's arguments to this script's parameters.
  void BindCallArguments(const std::vector<ArgumentValue>& args, bool nameIsFirst);
  // Binds the arguments of a switch to this script before the runs unwind, while the locals
  // they come from still hold their values. When this script is one of the runs that unwind, its
  // own run keeps the parameters so bound when it resets its other locals.
  void BindSwitchArguments(const std::vector<ArgumentValue>& args);
  // The same once the position of the first parameter's argument is known.
  void BindParameters(const std::vector<ArgumentValue>& args, size_t position);

  // Arguments that a waiting statement keeps between its executions, per statement, so that
  // nested runs (hooks, menu functions) never see or replace another statement's arguments.
  const std::vector<ArgumentValue>* HeldArguments(int32_t index) const;
  void HoldArguments(int32_t index, const std::vector<ArgumentValue>& args);
  void ReleaseArguments(int32_t index);
  bool HoldsArguments() const { return !held_.empty(); }

  // Whether the run loop runs statement `index` itself (a compiled form), and whether argument
  // `argument` of that statement is compiled.
  bool RunsCompiled(int32_t index) const;
  bool ArgumentIsCompiled(int32_t index, int32_t argument) const;

  // Per-statement and per-run hooks of the run loop.
  bool HandleCloseRequest();
  ExecuteResult RunPendingMenuCommand();
  ExecuteResult RunPendingPopupCommand();
  void DebuggerHook();
  void BeginProfile();
  void EndProfile(ExecuteResult result);

 private:
  // How the run loop runs a statement itself, as the global command would run it. "int" is an
  // owning int variable, local or global: its element stays where it is while the script is
  // loaded against the same global table.
  // The kinds are listed once: the enum and the run loop's table of handlers are made from it.
#define KVR_FAST_KINDS(X)                                                                        \
  X(kNone)        /* through the command table */                                                \
  X(kNext)        /* nothing to do (the parameter list, a comparison alone): on by `next` */     \
  X(kJump)        /* Pass and Jump: on by `next` (1 for Pass) */                                 \
  X(kIntAssign)   /* an Expression `int = immediate` */                                          \
  X(kIntAdd)      /* `int += immediate`, `int -= immediate`, `int++`, `int--`: a wrapping add */ \
  X(kIntAddVar)   /* `int += int` */                                                             \
  X(kIntSubVar)   /* `int -= int` */                                                             \
  X(kIntIf)       /* If, IfAny or BoolIf of `int <comparison> immediate` */                      \
  X(kIntIfVar)    /* If, IfAny or BoolIf of `int <comparison> int` */                            \
  X(kIntIfAssign) /* If, IfAny or BoolIf of `int <op>= immediate` */                             \
  X(kIntAddIf)    /* kIntAdd, then a kIntIf (kIntIfVar) of the same variable, either the */      \
  X(kIntAddIfVar) /* statement after it or the target of a Jump after it: a loop's step, test */ \
  X(kExpression)  /* an Expression with a compiled expression */                                 \
  X(kCondition)   /* If, IfAny or BoolIf with a compiled expression */                           \
  X(kCall)        /* Call of a script named by a string immediate, every argument compiled */    \
  X(kReturn)      /* Return, every argument compiled (form, immediate: the first, how many) */   \
  X(kPushResults)                                                                                \
  X(kDirect) /* a statement its command serves from its arguments' elements (form: directs_) */
  enum class FastKind : uint8_t {
#define KVR_FAST_KIND(kind) kind,
    KVR_FAST_KINDS(KVR_FAST_KIND)
#undef KVR_FAST_KIND
  };
  // An int comparison with an immediate as a range: true when x - low, unsigned, is at most
  // span (or, inverted, when it is not).
  struct IntRange {
    int32_t low;
    uint32_t span;
  };
  struct FastCall;
  struct FastStatement {  // 32 bytes: a loop's statements share cache lines
    FastKind kind = FastKind::kNone;
    CompiledExpression::ConditionRule rule = CompiledExpression::ConditionRule::kIf;
    // An int form's operator; kIntIfVar, kIntAddIfVar: the comparison's truth table (bit 0 when
    // the left is less, bit 1 when equal, bit 2 when greater).
    int8_t op = -1;
    bool inverted = false;  // see IntRange
    // An int form's immediate (kIntAdd: what is added); kPushResults: 1 when the next statement
    // takes the record back first (MarkResultsTakenAtOnce).
    int32_t immediate = 0;
    // The offset taken after it (when a condition is false); kIntAddIf, kIntAddIfVar: when the
    // test holds.
    int32_t next = 0;
    union {
      int32_t form = -1;  // its compiled expression, or its call
      int32_t next2;      // kIntAddIf, kIntAddIfVar: the offset when the test fails
    };
    union {
      IntRange range{};  // kIntIf, kIntAddIf
      // kIntIfVar, kIntAddIfVar: the element compared with; kIntAddVar, kIntSubVar: the
      // element added or subtracted.
      const int32_t* bound;
      // kExpression, kCondition: the compiled expression `form`; kReturn of an int sum: its
      // sum. Set once the forms are all made (PointAtForms), so that running it reads no table.
      const CompiledExpression* compiled;
      FastCall* call;  // kCall: calls_[form], set as `compiled` is
    };
    int32_t* element = nullptr;  // an int form's element
  };
  // A direct statement (ScriptRuntime::DirectStatement) bound to its arguments' elements.
  struct FastDirect {
    void (*run)(void* const* elements) = nullptr;
    const Command* command = nullptr;
    int32_t opcode = 0;
    std::array<void*, kMaxDirectArguments> elements{};
  };
  static constexpr uint64_t kNoPlan = ~uint64_t{0};  // no table reaches this generation
  // A call site: the name, where the parameters' arguments start, and the script it found
  // while the script table has not let any script go.
  struct FastCall {
    std::string name;
    size_t firstParameter = 0;
    Script* script = nullptr;
    uint64_t generation = 0;
    // When every argument is an immediate or an owning variable (nothing to run, nothing that
    // fails) and the callee has no reference parameter: how each parameter is bound, made for
    // `script` while both generations hold. An int or float parameter takes the four bytes
    // where its value is kept (the argument's element, its immediate, or a zero); the others go
    // by `plan`.
    struct Word {
      void* own = nullptr;
      const void* source = nullptr;
    };
    std::vector<Word> words;
    struct Bind {
      enum How : uint8_t {
        kBool,
        kCopyBool,
        kClearString,
        kCopyString,
        kCopyRect,
        kCopyPoint,
        kClearRect,
        kClearPoint
      };
      How how = kBool;
      void* own = nullptr;
      const void* source = nullptr;  // the argument's element or text
      int32_t value = 0;             // a bool (0 or 1)
    };
    std::vector<Bind> plan;
    // The global table's generation the plan was made against; kNoPlan: none.
    uint64_t planGlobals = kNoPlan;
  };
  // A Return's op when it returns one int sum.
  static constexpr int8_t kReturnsIntSum = 1;
  // A Return's op when it returns one int immediate (kept in `range.low`).
  static constexpr int8_t kReturnsFixedInt = 2;
  enum class FastRun : uint8_t { kNone, kMoved, kEnded };

  // The runtime's flags a run changes, as they were before it.
  struct RunFlags {
    bool uninterruptible = false;
    bool debugStep = false;
  };
  // A run's start (profile, call stack, depth, flags) and end (flags, the end of the scripts,
  // locals, profile, call stack), and its statements in between.
  [[gnu::always_inline]] RunFlags EnterRun(ScriptRuntime& rt);
  // The start without the flags: for a run that changes none (see EntersInline).
  [[gnu::always_inline]] void EnterRunKeepingFlags(ScriptRuntime& rt);
  ExecuteResult RunStatements(ScriptRuntime& rt);
  [[gnu::always_inline]] ExecuteResult LeaveRun(ScriptRuntime& rt, RunFlags saved,
                                                ExecuteResult result);
  [[noreturn]] void PositionError(int64_t target) const;
  // Resets every local but the parameters.
  void ResetAllButParameters();
  void MoveNext();
  // The parameter list of the first statement, resolved once.
  void PrepareParameters();
  // Compiles the statements' expressions and arguments and chooses the fast forms.
  void PrepareFastForms(const VariableTable& globals);
  // Compiles them again when the global table is no longer the one they point into.
  void RefreshFastForms(const VariableTable& globals) {
    if (globals.Generation() != globalsGeneration_) PrepareFastForms(globals);
  }
  FastStatement FastFormOf(int32_t index, const VariableTable& globals);
  // The element that an int operand always denotes (an owning int variable, local or global),
  // or null.
  int32_t* OwnIntElement(const ExpressionToken& token, const VariableTable& globals);
  // The same for an operand of any type: the element of an owning variable of type `type`.
  void* OwnElement(const ExpressionToken& token, spt::ValueType type, const VariableTable& globals);
  // A statement's direct form (kDirect) when its command has one and its arguments fit it.
  bool DirectForm(const Statement& st, const VariableTable& globals, FastStatement& f);
  // Whether a direct statement's command is still the one installed for it.
  static bool DirectServes(const ScriptRuntime& rt, const FastDirect& direct);
  // An Expression statement's int form (kIntAssign, kIntAdd, or kNext for a comparison alone);
  // false when it has none.
  bool IntStatementForm(const Statement& st, const VariableTable& globals, FastStatement& f);
  // A condition's int form (kIntIf, kIntIfVar, kIntIfAssign); false when it has none.
  bool IntConditionForm(const Statement& st, const VariableTable& globals, FastStatement& f);
  // Runs each int step whose variable the next test (after it, or at a Jump's target) tests as
  // one statement with that test.
  void FuseStepsWithTests();
  // Points each statement that runs a compiled expression or a call at it (see `compiled`).
  void PointAtForms();
  // Marks each PushResults whose next statement (a fast one after it) takes the pushed record
  // back before it does anything else (`immediate` 1): see StateStack::PushForNextPop.
  void MarkResultsTakenAtOnce();
  // The arguments of statement `index` when every one is compiled (or empty).
  bool ArgumentsCompiled(int32_t index) const;
  // Runs the fast statements from the current one on while the run loop has nothing to do
  // between them: kNone when the current statement is not one (nothing done), kMoved when the
  // position moved to a statement that must go through the loop, kEnded when a statement ended
  // the run (`result` says how).
  FastRun RunFastStatements(const ScriptRuntime& rt, ExecuteResult& result);
  template <bool kStepwise>
  FastRun RunFastLoop(const ScriptRuntime& rt, ExecuteResult& result);
  // A kIntAddIf or kIntAddIfVar statement at `pos`: its step alone (for a stepwise run, which
  // sees the test as a statement of its own), or its step and its test (`holds` of the stepped
  // value), answering where it goes. A step whose test leads back to itself (a loop of nothing
  // else, as Lua's numeric for) turns there with its variable in a register while the test leads
  // back and turns are left before the requests are due: `untilLook` counts them down to 1, the
  // run loop counts the last.
  static const FastStatement* StepOnly(const FastStatement* pos);
  template <typename Holds>
  static const FastStatement* StepAndTest(const FastStatement* pos, int& untilLook, Holds holds);
  // The fast Call's binding: the callee's parameters bound from the arguments; answers the
  // callee.
  Script& BindFastCall(FastCall& call);
  // The same with the arguments evaluated (the callee found again, the plan made when it can
  // be): when the plan made before does not hold.
  [[gnu::noinline]] Script& BindFastCallEvaluated(FastCall& call);
  // Makes the call's binding plan for `callee` when its arguments allow one.
  void PlanCall(FastCall& call, const Script& callee) const;
  // The parameters that the plan binds by `plan` (the words are copied where it is used).
  static void BindPlannedOthers(const FastCall& call);
  // Copies the plan's words.
  static void CopyWords(const FastCall::Word* words, size_t n);
  // The callee's run after its parameters are bound; false when it switched or stopped.
  static bool FinishFastCall(Script& callee, ExecuteResult& result);
  // Whether a fast loop may run this callee's statements itself, entering its run without a
  // frame of its own: running, no debugger hook wanted, the run flags left as they are, and a
  // fast first statement.
  bool EntersInline(const ScriptRuntime& rt);
  // The end of such a run (`result` as its run loop would have ended it), as Run ends it; the
  // script is unloaded when its flag asks. Answers the run's result.
  ExecuteResult LeaveEnteredRun(ExecuteResult result);
  // The same for such a run that returned from its fast statements.
  ExecuteResult LeaveReturnedRun();
  // Ends the `inlined` runs that a fast loop entered, innermost (`self`) first, as their own
  // frames would have ended them: `self` goes on in the run loop from its current statement
  // (`goOn`), or its run ended with `result`; each caller then goes on after its call, or its run
  // ends with the result of the run it called. Answers how the loop's own script goes on.
  static FastRun FinishInlinedRuns(Script* self, int inlined, bool goOn, ExecuteResult& result);
  // The fast Return: the result registers from the first argument (if any).
  void ReturnFast(const FastStatement& f);
  // The same for any other returned value.
  [[gnu::noinline]] void ReturnFastValue(const FastStatement& f);

  std::string loadError_;
  bool keepParameters_ = false;  // parameters bound for a switch while this script runs
  std::vector<std::pair<int32_t, std::vector<ArgumentValue>>> held_;
  std::vector<FastStatement> fast_;
  std::vector<CompiledExpression> compiled_;
  std::vector<CompiledExpression::Step> steps_;
  // For each statement the index in argumentForms_ of its first argument's form (-1: none
  // compiled); each argument's form is an index in compiled_, or -1 for an empty argument.
  std::vector<int32_t> firstArgumentForm_;
  std::vector<int32_t> argumentForms_;
  std::vector<FastCall> calls_;
  std::vector<FastDirect> directs_;
  // The parameter list: for each token of the first statement's expression its variable and
  // binder (null for a token that names no variable; it still takes its argument's place).
  struct Parameter {
    void* variable = nullptr;
    void (*bind)(void* variable, const ArgumentValue& argument) = nullptr;
    void* own = nullptr;  // an owning parameter's element
    int8_t type = -1;
    bool reference = false;
  };
  std::vector<Parameter> parameters_;
  bool hasReferenceParameter_ = false;
  // An argument of a fast call, evaluated: its compiled form and value (form null: no value).
  struct EvaluatedArgument {
    const CompiledExpression* form;
    CompiledExpression::Register value;
  };
  static constexpr size_t kMaxFastArguments = 16;
  // Binds the parameters from evaluated arguments (none is a reference), as BindParameters binds
  // them from argument records.
  void BindParameterValues(const EvaluatedArgument* args, size_t count, size_t position);
  // The global table's generation that the compiled forms point into.
  uint64_t globalsGeneration_ = 0;
  // See EntersInline: the flags and the first statement, as the forms were made.
  bool entersInline_ = false;
};

// Descrambles a data file in place (bytes 0-3 are its header); false when the header names a bit
// row outside 0-7 or the file is shorter than its header.
[[nodiscard]] bool UnscrambleDataFile(uint8_t* data, size_t size);
