/*
 * Runs one operation on the sounds in script variable tables by way of ForEach, which skips
 * references and elements without an object. The Everywhere forms visit the loaded scripts first
 * and the globals last.
 */
#include "engine/media/SoundVariables.h"

#include "engine/media/SoundObject.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"

Sound* SoundVariables::AsSound(ObjectSlot& slot) {
  if (!slot.HasObject()) return nullptr;
  // The pointer to the SoundObject converts to its Sound base here.
  return slot.As<SoundObject>();
}

void SoundVariables::ApplyVolume(VariableTable& table) {
  ForEach(table, [](Sound& sound) { sound.ApplyVolume(); });
}

void SoundVariables::StopAll(VariableTable& table) {
  ForEach(table, [](Sound& sound) {
    sound.Reset(/*killFade=*/true, /*stop=*/true, /*release=*/false, /*applyVolume=*/true);
  });
}

void SoundVariables::ApplyVolumeEverywhere() {
  ScriptRuntime& rt = Runtime();
  rt.scripts.ForEach([](Script& script) { ApplyVolume(script); });
  ApplyVolume(rt.globals);
}

void SoundVariables::StopAllEverywhere() {
  ScriptRuntime& rt = Runtime();
  rt.scripts.ForEach([](Script& script) { StopAll(script); });
  StopAll(rt.globals);
}
