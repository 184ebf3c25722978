#pragma once

// Helpers shared by the assembler tests: assemble a source held in memory, and print tokens in
// a compact notation that the expected values of the tables use.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tools/ScriptImage.h"
#include "tools/asm/ScriptAssembler.h"

namespace kvr::tools::test {

// Assembles source; files named in includes can be included.
inline std::optional<AsmOutput> Assemble(const std::string& source, AsmError* error = nullptr,
                                         std::map<std::string, std::string> includes = {}) {
  AsmOptions options;
  options.readFile = [includes](const std::string& name) -> std::optional<std::string> {
    const auto it = includes.find(name);
    if (it == includes.end()) return std::nullopt;
    return it->second;
  };
  AsmError local;
  return ScriptAssembler::Assemble(source, options, error ? error : &local);
}

// Operands: L<type>:<index> local, G<type>:<index> global, with /d<n> for a dimension and
// .m<n> for a member; R<kind> register; i<v> b<v> f<v> s'<text>' immediates. Operators: #<code>.
inline std::string Describe(const TokenList& tokens) {
  std::string out;
  for (const ImageToken& t : tokens) {
    if (!out.empty()) out += ' ';
    if (t.kind == -1) {
      out += "#" + std::to_string(t.op);
      continue;
    }
    char text[64];
    if (t.kind >= 0 && t.kind < 30) {
      std::snprintf(text, sizeof text, "%c%d:%d", t.kind < 15 ? 'L' : 'G', t.kind % 15, t.index);
      out += text;
      if (t.dimension) out += "/d" + std::to_string(t.dimension);
      if (t.text == "member") out += ".m" + std::to_string(t.intValue);
      continue;
    }
    switch (t.kind) {
      case 34:
        out += "i" + std::to_string(t.intValue);
        break;
      case 35:
        out += "b" + std::to_string(t.boolValue);
        break;
      case 36:
        std::snprintf(text, sizeof text, "f%g", static_cast<double>(t.floatValue));
        out += text;
        break;
      case 37:
        out += "s'" + t.text + "'";
        break;
      default:
        out += "R" + std::to_string(t.kind);
        break;
    }
  }
  return out;
}

}  // namespace kvr::tools::test
