#pragma once

#include "engine/script/ScriptObject.h"
#include "pmx47/sound/Sound.h"

// The element of the Sound value type: a Sound that a variable-table reset clears.
class SoundObject final : public ScriptObject, public Sound {
 public:
  using Sound::Reset;
  void Reset() override { Clear(); }
};
