#pragma once

#include <type_traits>

#include "engine/script/StatementHandlers.h"

// Binding of the handlers of a command class whose statements work on the element of argument 0
// (a rectangle, a list, a string...): a handler that takes that element, `void H(Element&)`,
// runs only when argument 0 is an element of value type VT, and the statement does nothing
// otherwise; a handler without a parameter is bound as it stands. In the command's table, with
// `using Binder = ElementHandlers<RectCommand, spt::ValueType::Rect>;`, each statement binds
// `table.Bind(opcode, Binder::Bound<&RectCommand::handler>())`.
template <class C, spt::ValueType VT>
struct ElementHandlers {
  using Table = StatementHandlers<C>;

  template <auto H>
  static constexpr typename Table::Handler Bound() {
    if constexpr (std::is_invocable_v<decltype(H), C&, ElementOf<VT>&>) {
      return &WithElement<H>;
    } else {
      return &Table::template Call<H>;
    }
  }

 private:
  template <auto H>
  static void WithElement(C& command) {
    if (ElementOf<VT>* element = command.template GetElementArg<VT>(0)) (command.*H)(*element);
  }
};
