#pragma once

// Element types of the fifteen script value types, and the mapping from a ValueType to the C++
// type of its elements.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/script/ScriptFormat.h"
#include "engine/script/ScriptObject.h"
#include "pmx47/base/Point.h"
#include "pmx47/base/Rect.h"
#include "pmx47/base/RectList.h"

// A Bool is a 32-bit cell whose low byte holds the value.
struct BoolCell {
  uint32_t cell = 0;
  uint8_t Get() const { return static_cast<uint8_t>(cell & 0xFF); }
  void Set(uint8_t v) { cell = v; }
};

// Start tick of a Timer (milliseconds of the tick count).
struct TimerValue {
  int32_t start = 0;
};

using StringList = std::vector<std::string>;

template <spt::ValueType VT>
struct TypedObjectSlot : ObjectSlot {
  TypedObjectSlot() : ObjectSlot(VT) {}
};

template <spt::ValueType VT>
struct ElementTypeOf;
#define KVR_ELEMENT_TYPE(VT, T)              \
  template <>                                \
  struct ElementTypeOf<spt::ValueType::VT> { \
    using type = T;                          \
  };
KVR_ELEMENT_TYPE(Int, int32_t)
KVR_ELEMENT_TYPE(Bool, BoolCell)
KVR_ELEMENT_TYPE(Float, float)
KVR_ELEMENT_TYPE(String, std::string)
KVR_ELEMENT_TYPE(Sprite, TypedObjectSlot<spt::ValueType::Sprite>)
KVR_ELEMENT_TYPE(Sound, TypedObjectSlot<spt::ValueType::Sound>)
KVR_ELEMENT_TYPE(Timer, TimerValue)
KVR_ELEMENT_TYPE(Font, TypedObjectSlot<spt::ValueType::Font>)
KVR_ELEMENT_TYPE(File, TypedObjectSlot<spt::ValueType::File>)
KVR_ELEMENT_TYPE(Rect, Rect)
KVR_ELEMENT_TYPE(RectList, RectList)
KVR_ELEMENT_TYPE(ListString, StringList)
KVR_ELEMENT_TYPE(Button, TypedObjectSlot<spt::ValueType::Button>)
KVR_ELEMENT_TYPE(Input, TypedObjectSlot<spt::ValueType::Input>)
KVR_ELEMENT_TYPE(Point, Point)
#undef KVR_ELEMENT_TYPE

template <spt::ValueType VT>
using ElementOf = typename ElementTypeOf<VT>::type;

// Calls f.template operator()<VT>() with the ValueType t as a compile-time constant.
template <typename F>
decltype(auto) VisitValueType(spt::ValueType t, F&& f) {
  using enum spt::ValueType;
  switch (t) {
    case Int:
      return f.template operator()<Int>();
    case Bool:
      return f.template operator()<Bool>();
    case Float:
      return f.template operator()<Float>();
    case String:
      return f.template operator()<String>();
    case Sprite:
      return f.template operator()<Sprite>();
    case Sound:
      return f.template operator()<Sound>();
    case Timer:
      return f.template operator()<Timer>();
    case Font:
      return f.template operator()<Font>();
    case File:
      return f.template operator()<File>();
    case Rect:
      return f.template operator()<Rect>();
    case RectList:
      return f.template operator()<RectList>();
    case ListString:
      return f.template operator()<ListString>();
    case Button:
      return f.template operator()<Button>();
    case Input:
      return f.template operator()<Input>();
    case Point:
      break;
  }
  return f.template operator()<Point>();
}

// Calls f.template operator()<VT>() for every ValueType in slot order.
template <typename F>
void ForEachValueType(F&& f) {
  for (int t = 0; t < spt::kValueTypeCount; ++t) VisitValueType(static_cast<spt::ValueType>(t), f);
}
