#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/script/ArgumentValue.h"

// The elements that a statement reaches through one argument: the argument's element and the
// ones after it in its variable, at most `count` of them (none for a count of 0 or less). The
// run stops at the variable's end and before an unbound element of a reference variable; a
// computed value (no variable) is one element. Scripts give the count, so it never reaches past
// the variable.
template <spt::ValueType VT>
class ArgumentElements {
 public:
  using Element = ElementOf<VT>;

  ArgumentElements(const ArgumentValue* argument, int32_t count) {
    if (argument == nullptr || count <= 0) return;
    Element* first = argument->Element<VT>();
    if (first == nullptr) return;
    const Variable<VT>* variable = argument->VariableOf<VT>();
    const int32_t index = variable != nullptr ? IndexIn(*variable, first) : -1;
    if (index < 0) {
      single_ = first;
      elements_ = std::span<Element* const>(&single_, 1);
      return;
    }
    const size_t available = variable->elements.size() - static_cast<size_t>(index);
    const size_t wanted = std::min(available, static_cast<size_t>(count));
    const auto begin = variable->elements.begin() + index;
    const auto end = std::find(begin, begin + static_cast<ptrdiff_t>(wanted), nullptr);
    elements_ = std::span<Element* const>(&*begin, static_cast<size_t>(end - begin));
  }
  ArgumentElements(const ArgumentElements&) = delete;
  ArgumentElements& operator=(const ArgumentElements&) = delete;

  std::span<Element* const> Span() const { return elements_; }
  size_t Size() const { return elements_.size(); }

 private:
  // Position of the element in its variable; an owning variable's elements lie in its storage,
  // so most lookups need no search.
  static int32_t IndexIn(const Variable<VT>& variable, const Element* element) {
    const auto& storage = variable.storage;
    if (!storage.empty() && !std::less<const Element*>()(element, storage.data()) &&
        std::less<const Element*>()(element, storage.data() + storage.size())) {
      const auto index = static_cast<size_t>(element - storage.data());
      if (index < variable.elements.size() && variable.elements[index] == element) {
        return static_cast<int32_t>(index);
      }
    }
    return variable.IndexOf(element);
  }

  Element* single_ = nullptr;
  std::span<Element* const> elements_;
};
