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
  explicit ElementRef(ObjectSlot* slot);
  // Read at every button poll: a look at the count, never a locked change of it. The variable
  // holds the object, so it lives for as long as the caller (on the script thread) uses it.
  T* Get() const { return object_.expired() ? nullptr : typed_; }
  bool IsSet() const { return !object_.expired(); }

 private:
  std::weak_ptr<ScriptObject> object_;
  T* typed_ = nullptr;  // object_'s, as a T, while it has not expired
};
