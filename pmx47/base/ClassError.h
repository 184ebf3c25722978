#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "pmx47/base/Error.h"

// An error object whose own codes (23 and up) have texts from a table given at construction;
// the graphics and sound classes embed one each ("DGraphics", "Texture", "DSound", ...).
class ClassError : public Error {
 public:
  // texts[i] is the text of code 23 + i.
  ClassError(std::string ownerName, std::initializer_list<const char*> texts)
      : Error(std::move(ownerName)), texts_(texts) {}

  void MessageFor(int32_t forCode) override {
    const int32_t index = forCode - kFirstClassCode;
    if (index >= 0 && static_cast<size_t>(index) < texts_.size()) {
      message = texts_[static_cast<size_t>(index)];
      return;
    }
    Error::MessageFor(forCode);
  }

 private:
  std::vector<const char*> texts_;
};
