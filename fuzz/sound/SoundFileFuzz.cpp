// Sound files of the games: the bytes as a whole WAV image, as the header of a streamed WAV file,
// and as an Ogg Vorbis file decoded whole and streamed.
#include <cstdint>
#include <string>

#include "fuzz/base/FuzzInputFile.h"
#include "platform/os/TimerService.h"
#include "pmx47/sound/DSound.h"
#include "pmx47/sound/DWaveStream.h"
#include "pmx47/sound/OggStream.h"
#include "pmx47/sound/Sound.h"
#include "pmx47/sound/WaveFile.h"

namespace {

DSound& Device() {
  static DSound* device = [] {
    static os::TimerService timers(os::TimerService::Drive::kManual);
    os::SetTimers(&timers);
    auto* made = new DSound();
    (void)made->Create(0, DSound::kCreateSoftware);
    return made;
  }();
  return *device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WaveFile image;
  if (image.ParseMemory(data, size)) {
    // The data lies inside the input.
    if (image.Pcm() < data || image.Pcm() + image.DataSize() > data + size) __builtin_trap();
  }
  if (!WriteFuzzInput(data, size)) return 0;
  LoadRequest request;
  request.name = FuzzInputPath();
  DSound& device = Device();
  Sound sound;
  if (device.LoadWave(sound, request)) (void)sound.Play(false);
  if (device.LoadOgg(sound, request) && sound.BufferBytes() <= 0) __builtin_trap();
  DWaveStream wave;
  if (device.LoadWaveStream(wave, request)) {
    (void)wave.FillChunk();
    (void)wave.FillChunk();
  }
  OggStream ogg;
  if (device.LoadOggStream(ogg, request) && ogg.Lock(0, ogg.BufferBytes())) {
    ogg.DecodeIntoLocked(/*loop=*/true);
    (void)ogg.Unlock();
  }
  return 0;
}
