/*
 * Turns statement names into opcodes and back by way of the command classes' lists. A qualified
 * name is split at its first dot, and the class is looked up before the statement within it. A
 * failed step ends in an empty result, not an error.
 */
#include "tools/asm/OpcodeTable.h"

#include "engine/script/statements/CommandStatements.h"

namespace kvr::tools {
namespace {

constexpr int32_t kGlobalClass = static_cast<int32_t>(spt::CommandClass::Global);

}  // namespace

std::optional<int32_t> OpcodeTable::Find(std::string_view name) {
  // "Sprite.Load" splits at index 6 into "Sprite" and "Load"; a name with no dot is looked up
  // whole in class 0.
  const size_t dot = name.find('.');
  const spt::CommandClassInfo* commandClass = dot == std::string_view::npos
                                                  ? &spt::kCommandClasses[kGlobalClass]
                                                  : spt::FindCommandClass(name.substr(0, dot));
  if (commandClass == nullptr) return std::nullopt;
  const spt::StatementInfo* statement = spt::FindStatement(
      *commandClass, dot == std::string_view::npos ? name : name.substr(dot + 1));
  if (statement == nullptr) return std::nullopt;
  return statement->opcode;
}

std::string OpcodeTable::Name(int32_t opcode) {
  const spt::StatementInfo* statement = spt::FindStatement(opcode);
  if (statement == nullptr) return {};
  const int32_t commandClass = spt::CommandClassOf(opcode);
  // Class 0 prints unqualified; the others print with their class.
  if (commandClass == kGlobalClass) return std::string(statement->name);
  // The class number doubles as the index into kCommandClasses.
  return std::string(spt::kCommandClasses[commandClass].prefix) + "." +
         std::string(statement->name);
}

std::optional<int32_t> OpcodeTable::FindClass(std::string_view name) {
  const spt::CommandClassInfo* commandClass = spt::FindCommandClass(name);
  if (commandClass == nullptr) return std::nullopt;
  return commandClass->id;
}

}  // namespace kvr::tools
