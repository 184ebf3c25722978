/*
 * Keeps a copy of the leading bytes; shorter text gives fewer.
 */
#include "pmx47/graphics/Hyphnation.h"

void Hyphnation::SetCharacter(std::string_view text, bool doubleByte) {
  character_ = std::string(text.substr(0, doubleByte ? 2 : 1));
}
