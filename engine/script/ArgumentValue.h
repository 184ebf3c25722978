#pragma once

#include <cstdint>
#include <string>

#include "engine/script/Variable.h"

// One evaluated statement argument: the value of a basic-typed argument and the element and
// variable it denotes. At most one element is set; its type is the argument's type. A computed
// value's element is the record's own value field, so no argument ever points at another
// argument's (or the evaluator's) temporary; copies re-point it at their own field.
class ArgumentValue {
 public:
  int32_t intValue = 0;
  bool boolValue = false;
  float floatValue = 0.0f;
  std::string stringValue;

  ArgumentValue() = default;
  ArgumentValue(const ArgumentValue& o) { *this = o; }
  ArgumentValue& operator=(const ArgumentValue& o);

  // -1 when the argument is empty.
  int Type() const { return type_; }
  bool Is(spt::ValueType t) const { return type_ == static_cast<int>(t); }

  template <spt::ValueType VT>
  ElementOf<VT>* Element() const {
    return type_ == static_cast<int>(VT) ? static_cast<ElementOf<VT>*>(element_) : nullptr;
  }
  template <spt::ValueType VT>
  Variable<VT>* VariableOf() const {
    return type_ == static_cast<int>(VT) ? static_cast<Variable<VT>*>(variable_) : nullptr;
  }
  void* RawElement() const { return element_; }
  void* RawVariable() const { return variable_; }
  // True when the element is a computed value held by this record.
  bool IsTemporary() const { return temporary_; }

  // Records an element of a variable (or a register or a member field) as the argument.
  void SetElement(spt::ValueType t, void* element, void* variable);
  // Records a computed Int, Bool, Float or String value; the element is the record's own field.
  void SetTemporary(spt::ValueType t);

  // Back to the empty argument; the string keeps its buffer.
  void Clear() {
    intValue = 0;
    boolValue = false;
    floatValue = 0.0f;
    stringValue.clear();
    type_ = -1;
    temporary_ = false;
    boolCell_ = BoolCell{};
    element_ = nullptr;
    variable_ = nullptr;
  }

 private:
  void* OwnField(spt::ValueType t);

  int8_t type_ = -1;
  bool temporary_ = false;
  BoolCell boolCell_;
  void* element_ = nullptr;
  void* variable_ = nullptr;
};
