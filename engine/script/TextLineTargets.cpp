/*
 * Keeps two element pointers that are set and cleared together, so a line's index and its script's
 * name are written as a pair or not at all.
 */
#include "engine/script/TextLineTargets.h"

#include "engine/script/VariableTable.h"

void TextLineTargets::Set(Variable<spt::ValueType::Int>* indexVariable, int32_t* indexElement,
                          Variable<spt::ValueType::String>* nameVariable,
                          std::string* nameElement) {
  // Computed values and registers name no variable: writing to them later would be meaningless.
  if (!indexVariable || !indexElement || !nameVariable || !nameElement) {
    Clear();
    return;
  }
  index_ = indexElement;
  name_ = nameElement;
}

void TextLineTargets::Clear() {
  index_ = nullptr;
  name_ = nullptr;
}

void TextLineTargets::Write(int32_t statementIndex, const std::string& scriptName) const {
  if (!index_ || !name_) return;
  *index_ = statementIndex;
  *name_ = scriptName;
}

void TextLineTargets::ReleaseInto(const VariableTable& table) {
  // The two may lie in different tables; losing one drops both, as Write needs the pair.
  if ((index_ && table.OwnsElement(index_)) || (name_ && table.OwnsElement(name_))) Clear();
}
