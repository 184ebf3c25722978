#include "engine/script/Script.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/script/Command.h"
#include "engine/script/ExpressionEvaluator.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptImageReader.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "engine/script/ShellHost.h"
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
  Reset();
  current = 0;
  return true;
}

void Script::Unload() {
  if (statements.empty()) return;
  arguments.clear();
  labels.clear();
  held_.clear();
  Clear();
  statements.clear();
  current = 0;
}

// ---- Arguments --------------------------------------------------------------------------------

bool Script::EvaluateArguments() {
  const auto& exprs = statements[current].arguments;
  const size_t n = exprs.size();
  if (n == 0) return false;
  arguments.resize(n);
  for (size_t i = 0; i < n; ++i) {
    arguments[i].Clear();
    if (!exprs[i].empty()) ExpressionEvaluator::Evaluate(*this, arguments[i], exprs[i]);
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
  if (param.storage.empty()) return;
  if constexpr (VT == Int) {
    param.storage[0] = arg.intValue;
  } else if constexpr (VT == Bool) {
    param.storage[0].Set(arg.boolValue ? 1 : 0);
  } else if constexpr (VT == Float) {
    param.storage[0] = arg.floatValue;
  } else if constexpr (VT == String) {
    param.storage[0] = arg.stringValue;
  } else if constexpr (VT == Rect || VT == Point) {
    // Without an element of the parameter's type the parameter gets the reset value.
    const auto* e = arg.Element<VT>();
    param.storage[0] = e != nullptr ? *e : ElementOf<VT>{};
  }
}

}  // namespace

void Script::BindCallArguments(const std::vector<ArgumentValue>& args, bool nameIsFirst) {
  if (statements.empty()) return;
  size_t position = nameIsFirst ? 0 : 1;
  const std::string_view nameText =
      position < args.size() ? std::string_view(args[position].stringValue) : std::string_view();
  position += CountSplitParts(nameText, "%") + 1;
  static const ArgumentValue kEmpty;
  for (const ExpressionToken& t : statements[0].expression) {
    const ArgumentValue& arg = position < args.size() ? args[position] : kEmpty;
    ++position;
    if (t.kind < 0 || t.kind >= spt::kValueTypeCount) continue;
    VisitValueType(static_cast<spt::ValueType>(t.kind), [&]<spt::ValueType VT>() {
      auto& vars = Vars<VT>();
      if (t.index >= 0 && t.index < static_cast<int32_t>(vars.size()))
        BindParameter(vars[t.index], arg);
    });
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

// True when the run loop has nothing to do before the next statement: running, no request
// raised, no menu or pop-up command pending, no debugger hook.
bool NothingPending(const ScriptRuntime& rt) {
  return rt.runningFlag.load(std::memory_order_relaxed) && !RequestRaised(rt) &&
         (rt.pendingMenuCommand.load(std::memory_order_relaxed) &
          rt.pendingPopupCommand.load(std::memory_order_relaxed)) < 0 &&
         !rt.debugMode;
}

}  // namespace

bool Script::RunInlineStatements(const ScriptRuntime& rt) {
  // The position is kept in a register: writes through the variable's element could otherwise
  // make every statement reload it.
  int32_t pos = current;
  const int32_t count = StatementCount();
  bool ran = false;
  do {
    const Statement& st = statements[pos];
    if (st.expressionForm.statement == InlineStatement::None) break;
    const auto o = ExpressionEvaluator::RunIntForm(*this, st.expressionForm);
    if (!o.element) break;
    int64_t offset = 1;
    switch (st.expressionForm.statement) {
      case InlineStatement::Expression:
        offset = st.next != 0 ? st.next : 1;
        break;
      case InlineStatement::If:
      case InlineStatement::IfAny:
        offset = ExpressionEvaluator::IntFormTruth(o, false) ? 1 : st.next;
        break;
      default:  // BoolIf
        offset = ExpressionEvaluator::IntFormTruth(o, true) ? 1 : st.next;
        break;
    }
    const int64_t target = int64_t{pos} + offset;
    if (target < 0 || target > count) [[unlikely]]
      PositionError(target);
    pos = static_cast<int32_t>(target);
    current = pos;
    ran = true;
  } while (pos < count && NothingPending(rt));
  return ran;
}

void Script::MoveNext() {
  const int32_t next = statements[current].next;
  current += next != 0 ? next : 1;
}

ExecuteResult Script::Run() {
  ScriptRuntime& rt = Runtime();
  BeginProfile();
  if (rt.callStack.size() > ScriptRuntime::kMaxCallDepth)
    FatalRuntimeError("%s", Msg(RuntimeMessage::CallStackOverflow));
  rt.callStack.push_back(this);
  ++depth;
  const bool savedUninterruptible = rt.uninterruptible;
  if (!savedUninterruptible) rt.uninterruptible = uninterruptible;
  const bool savedDebugStep = rt.debugStepEnabled;
  if (savedDebugStep) rt.debugStepEnabled = !skipDebugger;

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
    // Both ids are negative (no command pending) exactly when their AND is negative.
    if ((rt.pendingMenuCommand.load(std::memory_order_relaxed) &
         rt.pendingPopupCommand.load(std::memory_order_relaxed)) >= 0 &&
        ((rt.pendingMenuCommand.load(std::memory_order_relaxed) >= 0 &&
          RunPendingMenuCommand() == ExecuteResult::SwitchScript) ||
         (rt.pendingPopupCommand.load(std::memory_order_relaxed) >= 0 &&
          RunPendingPopupCommand() == ExecuteResult::SwitchScript))) {
      result = ExecuteResult::SwitchScript;
      break;
    }
    if (rt.debugMode) DebuggerHook();
    const Statement& st = statements[current];
    if (st.expressionForm.statement != InlineStatement::None &&
        rt.commandTable[static_cast<size_t>(spt::CommandClass::Global)] == rt.stockGlobalCommand &&
        RunInlineStatements(rt)) {
      result = ExecuteResult::Stay;
      continue;  // the positions moved to are checked
    }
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

  if (!savedUninterruptible && uninterruptible) rt.uninterruptible = false;
  if (savedDebugStep && skipDebugger) rt.debugStepEnabled = true;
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
  EndProfile(result);
  --depth;
  rt.callStack.pop_back();
  return result;
}

bool Script::HandleCloseRequest() {
  ScriptRuntime& rt = Runtime();
  if (!rt.closeRequest.load(std::memory_order_relaxed)) return false;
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
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
  rt.menuCommandRunning = true;
  ExecuteResult r = ExecuteResult::Next;
  Script* s = rt.menuScriptFor ? rt.menuScriptFor(id) : nullptr;
  // A function that is already running is not entered a second time.
  if (s && s->depth == 0) {
    s->current = 0;
    r = s->Run();
  }
  rt.pendingMenuCommand = -1;
  rt.menuCommandRunning = false;
  return r;
}

ExecuteResult Script::RunPendingPopupCommand() {
  ScriptRuntime& rt = Runtime();
  const int32_t id = rt.pendingPopupCommand.load(std::memory_order_relaxed);
  if (id < 0 || rt.popupCommandRunning) return ExecuteResult::Next;
  Script* s = rt.popupScriptFor ? rt.popupScriptFor(id) : nullptr;
  if (!s) return ExecuteResult::Next;
  rt.popupCommandRunning = true;
  ExecuteResult r = ExecuteResult::Next;
  if (s->depth == 0) {
    s->current = 0;
    r = s->Run();
  }
  rt.pendingPopupCommand = -1;
  rt.popupCommandRunning = false;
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
  const size_t n = rt.callStack.size();
  const std::string caller = n >= 2 && rt.callStack[n - 2] ? rt.callStack[n - 2]->name : "";
  rt.debugger->RecordProfile(name, caller, profileEnd - profileStart);
}
