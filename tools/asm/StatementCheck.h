#pragma once

// Checks a statement's arguments against its command class's statement list
// (engine/script/statements/*.def): the count, a variable where the statement writes one, a
// variable of the type where it takes an object (a sprite, a sound...), and the type of a literal
// or a variable where it takes a value (an int, a bool, a text...), as the engine reads only the
// value of the type it asks for. The assembler refuses a statement that does not fit; the
// disassembler prints such a statement in a form that is not checked.

#include <string>
#include <string_view>
#include <vector>

#include "engine/script/statements/StatementInfo.h"
#include "tools/ScriptImage.h"

namespace kvr::tools {

class StatementCheck {
 public:
  // Why the compiled arguments do not fit the statement, or empty when they do (or cannot be
  // told: an expression whose type only the run knows passes).
  [[nodiscard]] static std::string Mismatch(const spt::StatementInfo& statement,
                                            const std::vector<TokenList>& arguments);
  // The statement name nearest to one that names none ("Sprite.Lod" gives "Sprite.Load",
  // "SetPos" gives "Sprite.SetPos"), or empty when none is near.
  [[nodiscard]] static std::string NearestName(std::string_view written);
  // A called script is found by its file name, ending included: a literal name must end in
  // ".spt" (any letter case), unless a closing "%s" may supply the ending.
  [[nodiscard]] static bool NamesAScriptFile(std::string_view name);
};

}  // namespace kvr::tools
