/*
 * Keeps an argument's element pointer matched to its type and source. A variable's element is
 * shared by address, while a computed value lives in the record's own field.
 */
#include "engine/script/ArgumentValue.h"

ArgumentValue& ArgumentValue::operator=(const ArgumentValue& o) {
  if (this == &o) return *this;
  intValue = o.intValue;
  boolValue = o.boolValue;
  floatValue = o.floatValue;
  stringValue = o.stringValue;
  type_ = o.type_;
  temporary_ = o.temporary_;
  boolCell_ = o.boolCell_;
  variable_ = o.variable_;
  // Uses the type and flag copied above. Copying the source's pointer would tie this record to the
  // source's lifetime.
  element_ = temporary_ ? OwnField(static_cast<spt::ValueType>(type_)) : o.element_;
  return *this;
}

void ArgumentValue::SetElement(spt::ValueType t, void* element, void* variable) {
  type_ = static_cast<int8_t>(t);
  temporary_ = false;
  element_ = element;
  variable_ = variable;
}

void ArgumentValue::SetTemporary(spt::ValueType t) {
  type_ = static_cast<int8_t>(t);
  temporary_ = true;
  variable_ = nullptr;
  // The cell is filled from boolValue, so a computed Bool must be stored before this call.
  boolCell_.Set(boolValue ? 1 : 0);
  element_ = OwnField(t);
}

void* ArgumentValue::OwnField(spt::ValueType t) {
  switch (t) {
    case spt::ValueType::Int:
      return &intValue;
    case spt::ValueType::Bool:
      return &boolCell_;
    case spt::ValueType::Float:
      return &floatValue;
    case spt::ValueType::String:
      return &stringValue;
    default:
      return nullptr;
  }
}
