/*
 * Keeps one factory per value type and builds a slot's object from it when Get finds the slot
 * empty.
 */
#include "engine/script/ScriptObject.h"

#include <array>

namespace {

std::array<ScriptObjectFactory, spt::kValueTypeCount>& Factories() {
  static std::array<ScriptObjectFactory, spt::kValueTypeCount> factories;
  return factories;
}

}  // namespace

void RegisterObjectFactory(spt::ValueType type, ScriptObjectFactory factory) {
  Factories()[static_cast<int>(type)] = std::move(factory);
}

ScriptObject* ObjectSlot::Made() {
  const auto& factory = Factories()[static_cast<int>(type_)];
  // Without a factory the slot stays empty, and a later Get tries again.
  if (factory) object_ = factory();
  return object_.get();
}
