#pragma once

#include <cstdint>
#include <string>

#include "engine/script/Variable.h"

class VariableTable;

// The two variables that the message-text display keeps up to date with the position of the last
// text line (the text statement's index and its script's name). Kept as element pointers of
// script variables; they are dropped before the table holding them goes, so they never point
// into freed storage. Script thread only.
class TextLineTargets {
 public:
  // Sets both targets; either one missing (not a variable's element) clears both.
  void Set(Variable<spt::ValueType::Int>* indexVariable, int32_t* indexElement,
           Variable<spt::ValueType::String>* nameVariable, std::string* nameElement);
  void Clear();
  bool IsSet() const { return index_ != nullptr; }
  // Writes a text line's position into the targets when both are set.
  void Write(int32_t statementIndex, const std::string& scriptName) const;
  // Clears the targets when either lies in `table`.
  void ReleaseInto(const VariableTable& table);

  const int32_t* IndexTarget() const { return index_; }
  const std::string* NameTarget() const { return name_; }

 private:
  int32_t* index_ = nullptr;
  std::string* name_ = nullptr;
};
