#pragma once

#include <memory>

#include "engine/script/ScriptObject.h"

// An element of another variable that an object refers to (a button's sprite and sounds, a
// cursor slot's sprite); it reads as null once that element has gone with its variable.
// Instantiated for SpriteObject and Sound.
template <typename T>
class ElementRef {
 public:
  ElementRef() = default;
  // The slot's object (made on first use); null for a null slot.
  explicit ElementRef(ObjectSlot* slot) {
    if (slot != nullptr) object_ = slot->Watch();
  }
  T* Get() const;
  bool IsSet() const { return !object_.expired(); }

 private:
  std::weak_ptr<ScriptObject> object_;
};
