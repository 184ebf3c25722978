/*
 * Turns the statement lists of the command classes into reference text, either one plain line a
 * statement or a Markdown page with a table a class. Text and Markdown both walk
 * spt::kCommandClasses and then each class's statements, so the output keeps the order of the
 * lists. Both spell arguments through ArgumentText, joined by Arguments, which keeps the two forms
 * alike. No state is kept between calls.
 */
#include "tools/asm/StatementReference.h"

#include <cstdio>

#include "engine/script/statements/CommandStatements.h"
#include "tools/asm/OpcodeTable.h"
#include "tools/asm/StatementNotes.h"

namespace kvr::tools {
namespace {

// Pads to at least four digits, so 0x117 gives "0x0117". The widest 32-bit value takes ten
// characters and the closing zero, which fits the buffer.
std::string Hex(int32_t opcode) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%04X", static_cast<unsigned>(opcode));
  return text;
}

}  // namespace

std::string StatementReference::ArgumentText(const spt::StatementArgument& a) {
  const std::string typed = std::string(spt::ArgTypeName(a.type)) + " " + std::string(a.name);
  switch (a.mode) {
    case spt::ArgMode::Out:
      return "out " + typed;
    case spt::ArgMode::InOut:
      return "inout " + typed;
    case spt::ArgMode::Optional:
      return "[" + typed + "]";
    case spt::ArgMode::OptionalOut:
      return "[out " + typed + "]";
    case spt::ArgMode::Rest:
      return typed + "...";
    default:
      return typed;
  }
}

namespace {

// Joins the arguments with commas, each wrapped in quote: an empty string for Signature, a
// backtick for the Markdown cells. A statement without arguments gives an empty string.
std::string Arguments(const spt::StatementInfo& s, const char* quote) {
  std::string text;
  for (const spt::StatementArgument& a : s.arguments) {
    if (!text.empty()) text += ", ";
    text += quote + StatementReference::ArgumentText(a) + quote;
  }
  return text;
}

constexpr const char* kNoHandler = "no handler: does nothing";

// The notes of the class's statements that have one, as a list below its table.
std::string Notes(const spt::CommandClassInfo& c) {
  std::string out;
  for (const spt::StatementInfo& s : c.statements) {
    const std::string_view note = StatementNote(s.opcode);
    if (note.empty()) continue;
    // The first note brings an empty line with it, which ends the Markdown table above; a class
    // without notes adds nothing. The std::string in the middle is needed because two character
    // pointers cannot be added.
    out += (out.empty() ? "\n" : "") + std::string("- `") + OpcodeTable::Name(s.opcode) +
           "`: " + std::string(note) + "\n";
  }
  return out;
}

}  // namespace

std::string StatementReference::Signature(const spt::StatementInfo& statement) {
  return OpcodeTable::Name(statement.opcode) + "(" + Arguments(statement, "") + ")";
}

std::string StatementReference::Text() {
  std::string out;
  for (const spt::CommandClassInfo& c : spt::kCommandClasses) {
    for (const spt::StatementInfo& s : c.statements) {
      out += Hex(s.opcode) + " " + Signature(s);
      // A statement that sets no result register gets no arrow here, while the Markdown table
      // fills its Result cell through ResultName for None too.
      if (s.result != spt::StatementResult::None)
        out += " -> " + std::string(spt::ResultName(s.result));
      if (!s.handled) out += std::string("  (") + kNoHandler + ")";
      out += "\n";
    }
  }
  return out;
}

std::string StatementReference::Markdown() {
  // docs/statements.md holds this output, so a change to the wording or the table layout needs
  // that page made anew.
  std::string out =
      "# Statements\n\n"
      "Every statement of every command class: its opcode, its name as the assembler writes it,\n"
      "its arguments in order and the result register it sets. An argument is `type name`;\n"
      "`out` marks a variable the statement writes, `inout` one it reads and writes, `[...]` an\n"
      "argument that may be left out and `...` any number of further arguments. `format` is a\n"
      "text whose printf directives take the values after it; `number` is an int or a float;\n"
      "`script` is a script function's file name with its \".spt\" ending (formatted, like a\n"
      "`format`, when values follow it, except by `Call`, which takes it as written). `kvr-asm`\n"
      "checks each statement against this list: the count of its arguments, a variable where it\n"
      "writes one, a variable of the type where it takes a sprite, sound or other object, and the\n"
      "type of a literal or variable where it takes an int, bool, float or text. A statement\n"
      "written `op N(...)` or with its arguments in an `args(...)` modifier is not checked. The\n"
      "notes below a table say more of some statements.\n"
      "Statements with an assembler form of their own (`text`, `if`, `goto`, `switch`, `call`,\n"
      "expressions) are described in [assembler.md](assembler.md).\n\n"
      "This page is made from the statement lists (engine/script/statements/*.def) by\n"
      "`kvr-asm --statements=markdown > docs/statements.md`; a test checks that it is current.\n";
  for (const spt::CommandClassInfo& c : spt::kCommandClasses) {
    // Without this check a class with no statements would leave a heading over an empty table.
    // Text prints nothing for a class itself and needs no such check.
    if (c.statements.empty()) continue;
    out += "\n## " + std::to_string(c.id) + " " + std::string(c.prefix) + "\n\n";
    out += "| Opcode | Statement | Arguments | Result |\n|---|---|---|---|\n";
    for (const spt::StatementInfo& s : c.statements) {
      std::string name = "`" + OpcodeTable::Name(s.opcode) + "`";
      if (!s.handled) name += std::string(" (") + kNoHandler + ")";
      out += "| " + Hex(s.opcode) + " | " + name + " | " + Arguments(s, "`") + " | " +
             std::string(spt::ResultName(s.result)) + " |\n";
    }
    out += Notes(c);
  }
  return out;
}

}  // namespace kvr::tools
