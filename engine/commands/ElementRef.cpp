#include "engine/commands/ElementRef.h"

#include <type_traits>

#include "engine/commands/SpriteObject.h"
#include "pmx47/sound/Sound.h"

template <typename T>
T* ElementRef<T>::Get() const {
  // The variable holds the object: it lives on after this local reference goes.
  const std::shared_ptr<ScriptObject> object = object_.lock();
  if constexpr (std::is_same_v<T, Sound>) {
    // Sounds are elements of the sound commands' own type, which is also a Sound.
    return dynamic_cast<Sound*>(object.get());
  } else {
    return static_cast<T*>(object.get());
  }
}

template class ElementRef<SpriteObject>;
template class ElementRef<Sound>;
