#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/script/ArgumentValue.h"
#include "engine/script/ExecuteResult.h"
#include "engine/script/Script.h"

// Base of the 28 command classes. Each class has one instance; Execute calls Begin, runs the
// handler that the class's statement list binds to the statement's full opcode
// (StatementHandlers.h) and returns the result (Unhandled for an opcode without a handler).
// Accessors read argument i of the current statement; an index past the arguments, or an
// element accessor on an argument of another type, gives an empty value (0, false, 0.0, "",
// null) and a write through it is ignored.
class Command {
 public:
  Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  virtual ~Command() = default;

  virtual ExecuteResult Execute(Script& script) = 0;

  // The handler of every statement that its command does not serve (yet).
  void Unhandled() { result = ExecuteResult::Unhandled; }

  Script* script = nullptr;
  int32_t position = 0;  // current statement at Begin
  int32_t index = 0;
  std::vector<ArgumentValue> arguments;
  ExecuteResult result = ExecuteResult::Next;

  void Begin(Script& s) {
    script = &s;
    index = s.current;
    position = s.current;
    result = ExecuteResult::Next;
    // Most statements have no arguments and none held: nothing to evaluate or copy.
    if (s.HoldsArguments() || !s.statements[s.current].arguments.empty()) {
      BeginWithArguments(s);
      return;
    }
    evaluateArguments_ = true;
    arguments.clear();
  }

  // A statement that waits (returns Stay and runs again) calls SetEvaluateArguments(false) on its
  // first execution so that its later executions keep these arguments, and (true) when it
  // finishes. The kept arguments belong to that statement of that script.
  void SetEvaluateArguments(bool evaluate);
  bool EvaluatesArguments() const { return evaluateArguments_; }

  // Runs another script function from inside this command's statement; this command's own state
  // (script, position, arguments, result) is kept across the nested run.
  ExecuteResult RunNested(Script& callee);

  size_t ArgumentCount() const { return arguments.size(); }
  const ArgumentValue* Arg(size_t i) const {
    return i < arguments.size() ? &arguments[i] : nullptr;
  }

  int32_t GetIntArg(size_t i) const;
  bool GetBoolArg(size_t i) const;
  float GetFloatArg(size_t i) const;
  std::string GetStringArg(size_t i) const;
  float GetIntArgAsFloat(size_t i) const { return static_cast<float>(GetIntArg(i)); }
  // The int value when min <= value < max; otherwise the range error, then the fatal exit.
  int32_t GetIntArgInRange(size_t i, int32_t max, int32_t min) const;
  int32_t GetIndexArg(size_t i, int32_t count, int32_t min) const {
    return GetIntArgInRange(i, count, min);
  }
  Rect GetRectArgs(size_t i) const;
  void SetRectArgs(size_t i, const Rect& r);
  // x and y into the int arguments i and i + 1.
  void SetPointArgs(size_t i, const Point& p) {
    SetIntArg(i, p.x);
    SetIntArg(i + 1, p.y);
  }

  template <spt::ValueType VT>
  ElementOf<VT>* GetElementArg(size_t i) const {
    const ArgumentValue* a = Arg(i);
    return a ? a->Element<VT>() : nullptr;
  }
  template <spt::ValueType VT>
  Variable<VT>* GetVariableArg(size_t i) const {
    const ArgumentValue* a = Arg(i);
    return a ? a->VariableOf<VT>() : nullptr;
  }
  // Argument i's element and the elements after it in its variable, up to `end` exclusive (0,
  // or an end past the variable, reaches its last element; an end at or before the element
  // gives none). Empty when argument i is no element of a variable.
  template <spt::ValueType VT>
  std::optional<std::span<ElementOf<VT>* const>> ElementRangeArg(size_t i, int32_t end) const {
    const Variable<VT>* variable = GetVariableArg<VT>(i);
    const int32_t first = variable != nullptr ? variable->IndexOf(GetElementArg<VT>(i)) : -1;
    if (first < 0) return std::nullopt;
    const auto count = static_cast<int32_t>(variable->elements.size());
    if (end == 0 || end > count) end = count;
    const std::span<ElementOf<VT>* const> all(variable->elements);
    if (end <= first) return all.subspan(0, 0);
    return all.subspan(static_cast<size_t>(first), static_cast<size_t>(end - first));
  }
  int32_t* GetIntElementArg(size_t i) const { return GetElementArg<spt::ValueType::Int>(i); }
  Variable<spt::ValueType::Int>* GetIntVariableArg(size_t i) const {
    return GetVariableArg<spt::ValueType::Int>(i);
  }
  float* GetFloatElementArg(size_t i) const { return GetElementArg<spt::ValueType::Float>(i); }
  std::string* GetStringElementArg(size_t i) const {
    return GetElementArg<spt::ValueType::String>(i);
  }
  Rect* GetRectArg(size_t i) const { return GetElementArg<spt::ValueType::Rect>(i); }
  Point* GetPointArg(size_t i) const { return GetElementArg<spt::ValueType::Point>(i); }
  RectList* GetRectListArg(size_t i) const { return GetElementArg<spt::ValueType::RectList>(i); }

  void SetIntArg(size_t i, int32_t v);
  void SetBoolArg(size_t i, bool v);
  void SetFloatArg(size_t i, float v);
  void SetStringArg(size_t i, const std::string& v);
  void SetRectArg(size_t i, const Rect& r);
  void SetPointArg(size_t i, const Point& p);

 private:
  void BeginWithArguments(Script& s);

  bool evaluateArguments_ = true;
};

// The command class of an opcode class that is not built (yet): every statement is Unhandled.
class UnhandledCommand : public Command {
 public:
  ExecuteResult Execute(Script& s) override;
};
