#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/script/ValueTypes.h"

// One script variable whose elements are of value type VT. Every element access goes through
// `elements`: for an owning variable they point into its own elements (kept by the variable in
// `storage`, or for plain-data types in one block of its table), for a reference variable into
// another variable's elements (`targets` names that variable), or are null while unbound.
template <spt::ValueType VT>
class Variable {
 public:
  using Element = ElementOf<VT>;
  static constexpr spt::ValueType kType = VT;
  // Plain-data elements whose reset value is all zero bytes (ints, bools, floats, timers,
  // rectangles, points): a table keeps those of all its owning variables in one block and resets
  // them together.
  static constexpr bool kInBlock = std::is_trivially_copyable_v<Element> &&
                                   std::is_trivially_destructible_v<Element> &&
                                   !std::is_base_of_v<ObjectSlot, Element>;

  std::vector<Element> storage;
  std::vector<Element*> elements;
  std::vector<Variable*> targets;
  std::string name;
  std::string declarationPlace;
  int32_t isReference = 0;
  int32_t count = 0;
  int32_t reserved = 0;
  std::array<int32_t, spt::kMaxDimensions> multipliers{};

  Variable() = default;
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;
  Variable(Variable&&) = default;
  Variable& operator=(Variable&&) = default;

  bool IsReference() const { return isReference != 0; }

  // Makes the element storage for `count` elements; called once after the declaration is read
  // and after the table's vector has its final size, so the element pointers stay valid. `block`:
  // this variable's place in its table's block (kInBlock owning variables only, which keep
  // nothing in `storage`).
  void Allocate(Element* block = nullptr) {
    elements.assign(count, nullptr);
    if (IsReference()) {
      targets.assign(count, nullptr);
      return;
    }
    if constexpr (kInBlock) {
      if (block != nullptr) {
        for (int32_t i = 0; i < count; ++i) elements[i] = block + i;
        return;
      }
    }
    storage.resize(count);
    for (int32_t i = 0; i < count; ++i) elements[i] = &storage[i];
  }

  // The elements of an owning variable, null for a reference or a variable of no elements.
  Element* Own() const { return IsReference() || elements.empty() ? nullptr : elements[0]; }

  // Binds slot 0 of a reference variable; an owning variable is left unchanged.
  void SetReference(Variable* target, Element* element) {
    if (!IsReference() || elements.empty()) return;
    targets[0] = target;
    elements[0] = element;
  }

  void UnbindAll() {
    for (auto& e : elements) e = nullptr;
    for (auto& t : targets) t = nullptr;
  }

  // Back to the reset values. Reference variables of every type are unbound, so no binding
  // survives the run that made it. (Elements in a table's block are reset by the table.)
  void Reset() {
    if (IsReference()) {
      UnbindAll();
      return;
    }
    if constexpr (kInBlock) {
      if (storage.empty()) {
        for (Element* e : elements) *e = Element{};
        return;
      }
    }
    if constexpr (std::is_trivially_copyable_v<Element>) {
      // Most variables hold one element: a plain store beats a call to fill.
      if (storage.size() == 1) {
        storage[0] = Element{};
        return;
      }
    }
    for (auto& e : storage) ResetElement(e);
  }

  void Clear() {
    elements.clear();
    storage.clear();
    targets.clear();
  }

  // Position of an element among the first `count` elements, or -1.
  int32_t IndexOf(const Element* e) const {
    for (size_t i = 0; i < elements.size(); ++i)
      if (elements[i] == e) return static_cast<int32_t>(i);
    return -1;
  }

 private:
  static void ResetElement(Element& e) {
    if constexpr (std::is_base_of_v<ObjectSlot, Element>) {
      e.Reset();
    } else if constexpr (VT == spt::ValueType::String) {
      e.clear();
    } else if constexpr (VT == spt::ValueType::RectList) {
      e.Clear();
    } else if constexpr (VT == spt::ValueType::ListString) {
      e.clear();
    } else {
      e = Element{};
    }
  }
};
