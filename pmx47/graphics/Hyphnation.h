#pragma once

#include <string>
#include <string_view>

#include "pmx47/base/Error.h"

// One character of a line-breaking rule list: 1 or 2 Shift-JIS bytes.
class Hyphnation {
 public:
  Hyphnation() : error("Hyphnation") {}
  // Keeps the first two bytes of the text when doubleByte, else the first byte.
  void SetCharacter(std::string_view text, bool doubleByte);
  const std::string& character() const { return character_; }

  Error error;

 private:
  std::string character_;
};
