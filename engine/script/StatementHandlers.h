#pragma once

#include <array>
#include <cstdint>

#include "engine/script/Command.h"
#include "engine/script/ScriptFormat.h"

// clang-format off
// The dispatch table of one command class, built at compile time from the class's statement
// list: for each of the 256 opcodes of the class a function that runs its handler (a member
// function of the command), Command::Unhandled where the list binds none. A command builds it in
// its .cpp file, inside a member function so that the table may name private handlers:
//
//   const StatementHandlers<FunctionCommand>& FunctionCommand::Handlers() {
//     static constexpr auto kTable = [] {
//       StatementHandlers<FunctionCommand> table(spt::CommandClass::Function);
//   #define KVR_STATEMENT(op, name, handler, ...) table.Bind<&FunctionCommand::handler>(op);
//   #include "engine/script/statements/Function.def"
//   #undef KVR_STATEMENT
//       return table;
//     }();
//     return kTable;
//   }
//
// Its Execute is then `return Handlers().Run(*this, s);`, or Begin, its own prologue and
// `Handlers().Find(opcode)(*this)`.
// clang-format on
template <class C>
class StatementHandlers {
 public:
  // Plain functions, not member pointers: a handler of the base class (Unhandled) needs no
  // pointer conversion, which constant evaluation does not allow.
  using Handler = void (*)(C&);

  // The function that runs member function H of the command.
  template <auto H>
  static void Call(C& command) {
    (command.*H)();
  }

  constexpr explicit StatementHandlers(spt::CommandClass commandClass)
      : first_(static_cast<int32_t>(commandClass) << 8) {
    slots_.fill(&Call<&Command::Unhandled>);
  }

  template <auto H>
  constexpr void Bind(int32_t opcode) {
    Bind(opcode, &Call<H>);
  }

  constexpr void Bind(int32_t opcode, Handler handler) {
    // Not a constant expression, so a list of another class fails the build here.
    if (spt::CommandClassOf(opcode) != spt::CommandClassOf(first_)) OpcodeOfAnotherClass();
    slots_[static_cast<uint32_t>(opcode & 0xFF)] = handler;
  }

  // Begin, then the handler of the script's current statement; the result it left.
  ExecuteResult Run(C& command, Script& s) const {
    command.Begin(s);
    Find(s.statements[s.current].opcode)(command);
    return command.result;
  }

  // The handler of an opcode; Unhandled for one of another class.
  Handler Find(int32_t opcode) const {
    const uint32_t slot = static_cast<uint32_t>(opcode) - static_cast<uint32_t>(first_);
    return slot < kSlots ? slots_[slot] : &Call<&Command::Unhandled>;
  }

 private:
  static constexpr uint32_t kSlots = 256;

  static void OpcodeOfAnotherClass() {}

  int32_t first_;
  std::array<Handler, kSlots> slots_{};
};
