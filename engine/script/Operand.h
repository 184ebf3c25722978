#pragma once

#include <cstdint>
#include <string>

#include "engine/script/Statement.h"
#include "engine/script/ValueTypes.h"

class ArgumentValue;
class VariableTable;

// One entry of the evaluator's stack: the token that pushed it and, once bound, the one typed
// element it stands for (a variable's element, a member field, or a value of its own).
class Operand {
 public:
  // Takes a token; nothing is bound yet.
  void Load(const ExpressionToken& token) {
    token_ = &token;
    kind_ = token.kind;
    dimension_ = token.dimension;
    type_ = -1;
    bound_ = false;
    temporary_ = false;
    element_ = nullptr;
    variable_ = nullptr;
    index_ = 0;
    targetIndex_ = 0;
  }
  bool IsFixed() const { return kind_ >= 30 && kind_ <= 33; }
  bool IsBound() const { return bound_; }
  // Binds the operand by its kind; binding twice does nothing.
  void Bind(VariableTable& globals, VariableTable& locals);

  int Type() const { return type_; }
  void* Element() const { return element_; }
  void* RawVariable() const { return variable_; }
  int32_t Index() const { return index_; }

  // Applies an operator with this operand on the left. `right` is null for the one-operand
  // codes and when only one operand was on the stack. Returns true when a division by zero was
  // replaced by a division by one (the caller logs it).
  bool Apply(int32_t op, Operand* right);

  // Copies the bound element into an argument; false when nothing is bound.
  bool StoreResult(ArgumentValue& out) const;

  // Turns the operand into an immediate of its own.
  void MakeInt(int32_t v);
  void MakeBool(uint8_t v);
  void MakeFloat(float v);
  void MakeString(std::string v);

 private:
  template <spt::ValueType VT>
  void BindVariable(VariableTable& table);
  void BindMember();
  void BindOwn(spt::ValueType t);
  void RequireValue(const Operand* right) const;
  void RequireElement() const;

  // Index arithmetic and references.
  void Subscript(const Operand& right);
  void CombineIndex(const Operand& right);
  void BindReference(const Operand& right);
  void Step(int64_t n);
  void MoveTo(int64_t newIndex);

  bool Arithmetic(int32_t op, const Operand& right, bool compound);
  bool IntegerOnly(int32_t op, const Operand* right, bool compound);
  void Bitwise(int32_t op, const Operand& right, bool compound);
  void Compare(int32_t op, const Operand& right);
  void Equality(int32_t op, const Operand& right);
  void Logical(int32_t op, const Operand& right);
  void Not();
  void Assign(const Operand& right);

  void WriteInt(int32_t v, bool compound);
  void WriteBool(uint8_t v, bool compound);
  void WriteFloat(float v, bool compound);

  int32_t& I() const { return *static_cast<int32_t*>(element_); }
  BoolCell& B() const { return *static_cast<BoolCell*>(element_); }
  float& F() const { return *static_cast<float*>(element_); }
  std::string& S() const { return *static_cast<std::string*>(element_); }
  TimerValue& T() const { return *static_cast<TimerValue*>(element_); }

  const ExpressionToken* token_ = nullptr;
  int32_t kind_ = -1;
  int32_t dimension_ = 0;
  int8_t type_ = -1;
  bool bound_ = false;
  bool temporary_ = false;  // element_ points at the operand's own value
  void* element_ = nullptr;
  void* variable_ = nullptr;
  int32_t index_ = 0;
  int32_t targetIndex_ = 0;

  int32_t intValue_ = 0;
  BoolCell boolValue_;
  float floatValue_ = 0.0f;
  std::string text_;
};
