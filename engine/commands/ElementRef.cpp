#include "engine/commands/ElementRef.h"

#include <type_traits>

#include "engine/commands/SpriteObject.h"
#include "pmx47/sound/Sound.h"

template <typename T>
ElementRef<T>::ElementRef(ObjectSlot* slot) {
  if (slot == nullptr) return;
  object_ = slot->Watch();
  const std::shared_ptr<ScriptObject> watched = object_.lock();
  if constexpr (std::is_same_v<T, Sound>) {
    // Sounds are elements of the sound commands' own type, which is also a Sound.
    typed_ = dynamic_cast<Sound*>(watched.get());
  } else {
    typed_ = static_cast<T*>(watched.get());
  }
}

template class ElementRef<SpriteObject>;
template class ElementRef<Sound>;
