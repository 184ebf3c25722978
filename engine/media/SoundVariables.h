#pragma once

#include "engine/script/VariableTable.h"

class Sound;

// The loops over every Sound element of the scripts' variables: a table's own (not reference)
// Sound variables, and all the loaded scripts' tables followed by the global one.
class SoundVariables {
 public:
  // Re-applies the volume of every sound of a table.
  static void ApplyVolume(VariableTable& table);
  // Stops every sound of a table: fade ended, stopped, buffer kept, volume re-applied.
  static void StopAll(VariableTable& table);
  // The same over every loaded script and the globals (settings changes, sounds turned off).
  static void ApplyVolumeEverywhere();
  static void StopAllEverywhere();

  template <typename F>
  static void ForEach(VariableTable& table, F&& f) {
    for (auto& variable : table.Vars<spt::ValueType::Sound>()) {
      if (variable.IsReference()) continue;
      for (auto& slot : variable.storage) {
        if (Sound* sound = AsSound(slot)) f(*sound);
      }
    }
  }

 private:
  // The sound of an element that has one (an element never used has none yet).
  static Sound* AsSound(ObjectSlot& slot);
};
